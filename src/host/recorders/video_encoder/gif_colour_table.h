// SPDX-License-Identifier: MIT
#pragma once
#include <string>

namespace kelmori {

// FFmpeg's GIF muxer always writes a global colour table of 256 entries. Rewrites the GIF file
// at `path` in place with a table of the first `colours` entries (a power of two from 2 to
// 256), or more where a frame's transparent index lies beyond them; the background index and
// the transparent index of frames without transparency, which point anywhere, become 0.
// Throws std::runtime_error, naming `name`, when the file cannot be read or written or is no
// GIF this muxer writes.
void shrink_gif_colour_table(const std::string& path, int colours, const std::string& name);

}  // namespace kelmori

// SPDX-License-Identifier: MIT
#pragma once
#include <cstdint>
#include <string>

#include "runtime/frame_view.h"

namespace kelmori {

// Writes a picture as an indexed PNG in the palette's exact colours, with a pHYs chunk that
// gives its pixel aspect so that viewers show it at 4:3. Throws std::runtime_error, naming
// the file, when it cannot be written.
void write_png(const std::string& path, const FrameView& view);

// Writes a picture of square pixels as an RGB PNG: `rgb` holds width x height pixels of three
// bytes, row by row. Throws std::runtime_error, naming the file, when it cannot be written.
void write_rgb_png(const std::string& path, int width, int height, const std::uint8_t* rgb);

}  // namespace kelmori

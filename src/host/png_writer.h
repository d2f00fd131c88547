#pragma once
#include <string>

#include "runtime/frame_view.h"

namespace kelmori {

// Writes a picture as an indexed PNG in the palette's exact colours, with a pHYs chunk that
// gives its pixel aspect so that viewers show it at 4:3. Throws std::runtime_error, naming
// the file, when it cannot be written.
void write_png(const std::string& path, const FrameView& view);

}  // namespace kelmori

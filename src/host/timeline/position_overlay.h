#pragma once
#include <chrono>
#include <cstdint>
#include <string_view>
#include <vector>

#include "runtime/frame_view.h"

namespace kelmori {

// How long a host shows the position line after a seek.
inline constexpr std::chrono::milliseconds kPositionLineTime{1200};

// The picture with a line of text over its bottom left corner, white on a black box, in the
// machine's own font at the picture's own size: where the host says where the demo stands. It
// is drawn into a copy held in `buffer`, never into the demo's pages; the view returned points
// into `buffer`.
FrameView with_position_line(const FrameView& picture, std::string_view text,
                             std::vector<std::uint8_t>& buffer);

}  // namespace kelmori

// SPDX-License-Identifier: MIT
#pragma once
#include <cstdint>

namespace kelmori {

// A read-only view of the page on view, handed to hosts: colour indices into the fixed
// palette, row by row, and how wide one pixel is shown relative to its height.
struct FrameView {
  int width = 0;
  int height = 0;
  const std::uint8_t* pixels = nullptr;
  int mode = 0;
  // Shown pixel aspect, width : height (5 : 6 for the 320x200 mode shown at 4:3).
  int aspect_x = 1;
  int aspect_y = 1;
};

}  // namespace kelmori

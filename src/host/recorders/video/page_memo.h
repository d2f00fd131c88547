// SPDX-License-Identifier: MIT
#pragma once
#include <cstdint>
#include <vector>

#include "runtime/frame_view.h"

namespace kelmori {

// The page painted last, so that a painter whose picture still holds it can skip an
// unchanged page at the cost of one comparison.
class PageMemo {
 public:
  // Whether `view` differs from the page remembered, which it then becomes.
  bool changed(const FrameView& view);

 private:
  std::vector<std::uint8_t> m_pixels;
  int m_width = 0, m_height = 0;
};

}  // namespace kelmori

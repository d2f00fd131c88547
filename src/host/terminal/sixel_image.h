// SPDX-License-Identifier: MIT
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/frame_view.h"
#include "runtime/palette.h"

namespace kelmori {

// The page in DEC sixels, scaled to `width` x `height` pixels of the terminal, each pixel the
// colour of the page's pixel under it. The palette's 16 colours are the sixel palette, so
// there is nothing to quantise: each band of six rows is written colour by colour, only the
// colours it holds, in runs.
class SixelImage {
 public:
  // Appends the image, drawn from the cursor.
  void append(const FrameView& page, int width, int height, const std::array<Rgb, 16>& palette,
              std::string& out);

 private:
  std::vector<int> m_columns;        // the page's column under each of the image's
  std::vector<std::uint8_t> m_bits;  // a band's six bits per column, colour by colour
};

}  // namespace kelmori

// SPDX-License-Identifier: MIT
#include "host/timeline/position_overlay.h"

#include <algorithm>
#include <cstring>

#include "runtime/font.h"

namespace kelmori {

std::string in_machine_font(std::string_view text) {
  std::string font;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.substr(i, 2) == "\xC3\x97") {
      font += 'x';
      ++i;
    } else {
      font += text[i];
    }
  }
  return font;
}

FrameView with_position_line(const FrameView& picture, std::string_view utf8,
                             std::vector<std::uint8_t>& buffer, int bottom_inset) {
  const std::string text = in_machine_font(utf8);
  const int width = picture.width;
  const int height = picture.height;
  buffer.assign(picture.pixels, picture.pixels + static_cast<std::size_t>(width) * height);
  FrameView view = picture;
  view.pixels = buffer.data();

  // The 320x200 mode takes the 8x8 cells, the taller modes the 8x16 ones. The line sits on the
  // text grid, on the row before the last, from the third column, in a black box a cell wider
  // on each side and half a cell taller. Where the host covers the bottom rows it goes up the
  // grid until the box's foot, a cell and a half below the text's top, clears them; at the
  // highest to the second row, the first whose box lies within the picture.
  const int cell_height = height <= 200 ? 8 : 16;
  const int columns = std::min<int>(static_cast<int>(text.size()), std::max(width / 8 - 4, 0));
  const int clear = height - std::clamp(bottom_inset, 0, height);  // the rows above what covers
  const int clearing =
      2 * clear >= 3 * cell_height ? (2 * clear - 3 * cell_height) / (2 * cell_height) : 0;
  const int row = std::min(std::max(clearing, 1), height / cell_height - 2);
  const int text_x = 16;
  const int text_y = row * cell_height;
  const int box_x = text_x - 8;
  const int box_y = text_y - cell_height / 2;
  const int box_width = (columns + 2) * 8;
  const int box_height = 2 * cell_height;
  if (columns <= 0 || box_y < 0) return view;
  for (int y = box_y; y < box_y + box_height; ++y) {
    std::memset(buffer.data() + static_cast<std::size_t>(y) * width + box_x, 0, box_width);
  }
  for (int c = 0; c < columns; ++c) {
    const auto byte = static_cast<unsigned char>(text[c]);
    for (int row = 0; row < cell_height; ++row) {
      const std::uint8_t bits = cell_height == 8 ? font_8x8[byte][row] : font_8x16[byte][row];
      std::uint8_t* out =
          buffer.data() + static_cast<std::size_t>(text_y + row) * width + text_x + c * 8;
      for (int bit = 0; bit < 8; ++bit) {
        if (bits & (0x80 >> bit)) out[bit] = 15;
      }
    }
  }
  return view;
}

}  // namespace kelmori

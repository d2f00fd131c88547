// SPDX-License-Identifier: MIT
#include "screen_text.h"

#include <map>

#include "runtime/font.h"

namespace kelmori::testing {
namespace {

// Reads text back from a picture by turning a cell's pixels into a bit pattern and looking that up
// in a map from glyph bits to character code. screen_row picks the 8-line font for a height of 200
// and the 16-line one otherwise, and read_row joins the cells of a row. Both maps are built on the
// first screen_row call and kept for later ones.
template <std::size_t Height>
std::map<std::array<std::uint8_t, Height>, char> glyph_index(
    const std::array<std::array<std::uint8_t, Height>, 256>& font) {
  std::map<std::array<std::uint8_t, Height>, char> index;
  // Later codes do not replace earlier ones, so a blank cell reads as a space, not as 0x00.
  index.emplace(font[' '], ' ');
  for (int code = 0; code < 256; ++code) index.emplace(font[code], static_cast<char>(code));
  return index;
}

template <std::size_t Height>
char read_cell(const FrameView& view, int row, int column,
               const std::map<std::array<std::uint8_t, Height>, char>& index) {
  std::array<std::uint8_t, Height> bits{};
  // Rows and columns count from 1: with 8-line glyphs, row 2, column 3 starts at y 8, x 16.
  const std::uint8_t* first = view.pixels + (row - 1) * Height * view.width + (column - 1) * 8;
  bool uniform = true;
  for (std::size_t y = 0; y < Height && uniform; ++y) {
    for (int x = 0; x < 8; ++x) uniform &= first[y * view.width + x] == first[0];
  }
  // A cell all in 15 goes on to the lookup, as a pattern with all bits set.
  if (uniform && first[0] != 15) return ' ';  // an empty cell, whatever its colour
  for (std::size_t y = 0; y < Height; ++y) {
    const std::uint8_t* line =
        view.pixels + ((row - 1) * Height + y) * view.width + (column - 1) * 8;
    for (int x = 0; x < 8; ++x) {
      if (line[x] == 15) {
        // The leftmost pixel is the high bit: x 0 sets 0x80, x 7 sets 0x01.
        bits[y] |= static_cast<std::uint8_t>(0x80 >> x);
      } else if (line[x] != 0) {
        return '?';
      }
    }
  }
  const auto found = index.find(bits);
  return found == index.end() ? '?' : found->second;
}

template <std::size_t Height>
std::string read_row(const FrameView& view, int row,
                     const std::map<std::array<std::uint8_t, Height>, char>& index) {
  std::string text;
  for (int column = 1; column <= view.width / 8; ++column) {
    text.push_back(read_cell(view, row, column, index));
  }
  // On a blank row the search gives npos, which wraps to 0 when 1 is added, so the whole text
  // goes.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

}  // namespace

std::string screen_row(const FrameView& view, int row) {
  static const auto small = glyph_index(font_8x8);
  static const auto large = glyph_index(font_8x16);
  return view.height == 200 ? read_row(view, row, small) : read_row(view, row, large);
}

std::vector<std::string> screen_text(const FrameView& view) {
  const int cell_height = view.height == 200 ? 8 : 16;
  std::vector<std::string> rows;
  for (int row = 1; row <= view.height / cell_height; ++row) rows.push_back(screen_row(view, row));
  return rows;
}

}  // namespace kelmori::testing

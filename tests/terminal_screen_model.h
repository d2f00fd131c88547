// SPDX-License-Identifier: MIT
#pragma once
#include <string>
#include <vector>

namespace kelmori::testing {

// What a terminal of `columns` x `rows` cells, each `cell_width` x `cell_height` pixels, makes
// of the program's bytes, as far as the tests look: the text on each cell, where each picture
// in sixels or kitty graphics went, and where a sixel picture leaves the cursor. A terminal
// puts the cursor on the row below a sixel picture's last band; a picture whose last band is
// on the screen's last row therefore scrolls the screen, which is counted.
class ScreenModel {
 public:
  ScreenModel(int columns, int rows, int cell_width, int cell_height);

  // Takes the next bytes; a sequence may be split across calls.
  void feed(const std::string& bytes);

  struct Picture {
    enum class Kind { Sixels, Kitty } kind;
    int row = 0, column = 0;              // its top left cell, from 0
    int rows = 0;                         // the rows of cells it covers
    int width = 0, height = 0;            // sixels: the raster's pixels, in whole bands
    std::vector<int> first_band_colours = {};  // sixels: the colours its first band selects
  };
  const std::vector<Picture>& pictures() const { return m_pictures; }
  // Times the cursor was moved past the last row, which scrolls the screen.
  int scrolls() const { return m_scrolls; }
  // Row `y`'s characters as UTF-8, trailing blanks dropped.
  std::string text(int y) const;
  // Whether a picture was drawn over a cell of row `y` since its text was written.
  bool covered(int y) const;

 private:
  void sequence(const std::string& sequence);
  void sixels(const std::string& body);
  void kitty(const std::string& body);
  void cover(const Picture& picture, int columns);

  int m_columns, m_rows, m_cell_width, m_cell_height;
  std::vector<char32_t> m_cells;
  std::vector<bool> m_covered;
  int m_x = 0, m_y = 0;
  std::string m_pending;  // an unfinished sequence or UTF-8 character
  std::vector<Picture> m_pictures;
  int m_scrolls = 0;
};

}  // namespace kelmori::testing

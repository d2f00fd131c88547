// SPDX-License-Identifier: MIT
#pragma once
#include "host/terminal/terminal_session.h"

namespace kelmori {

// A rectangle of character cells, from the top left, 0-based.
struct CellRect {
  int x = 0, y = 0, columns = 0, rows = 0;
  friend bool operator==(const CellRect&, const CellRect&) = default;
};

// A cell's size in the terminal's pixels: from its size in pixels where it reports one (less
// what is left over, a border), else 10x20, the usual 1:2.
struct CellPixels {
  int width = 10, height = 20;
};
CellPixels cell_pixels(const TerminalSize& size);

// Where the 4:3 picture goes on a terminal of `size`: as large as it fits above the bottom
// line, centred there, for cells of cell_pixels(size). The bottom line is the break prompt's
// and the position's, never under the picture; and a picture in sixels that ends above it
// never moves the cursor past the last row, which would scroll the screen.
CellRect fit_picture(const TerminalSize& size);

}  // namespace kelmori

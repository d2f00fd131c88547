// SPDX-License-Identifier: MIT
#include "host/terminal/cell_layout.h"

#include <algorithm>
#include <cmath>

namespace kelmori {

CellRect fit_picture(const TerminalSize& size) {
  // A cell's width and height, in the terminal's pixels or in the usual 1:2.
  double cell_w = 1, cell_h = 2;
  if (size.pixel_width > 0 && size.pixel_height > 0) {
    cell_w = static_cast<double>(size.pixel_width) / size.columns;
    cell_h = static_cast<double>(size.pixel_height) / size.rows;
  }
  // The tallest picture whose 4:3 width fits, then its width to the nearest cell.
  int rows = std::min(size.rows, static_cast<int>(size.columns * cell_w * 3 / (4 * cell_h)));
  rows = std::max(rows, 1);
  int columns = static_cast<int>(std::lround(rows * cell_h * 4 / (3 * cell_w)));
  columns = std::clamp(columns, 1, size.columns);
  return {(size.columns - columns) / 2, (size.rows - rows) / 2, columns, rows};
}

}  // namespace kelmori

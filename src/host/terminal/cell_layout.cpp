// SPDX-License-Identifier: MIT
#include "host/terminal/cell_layout.h"

#include <algorithm>
#include <cmath>

namespace kelmori {

CellPixels cell_pixels(const TerminalSize& size) {
  if (size.pixel_width <= 0 || size.pixel_height <= 0 || size.columns <= 0 || size.rows <= 0) {
    return {};
  }
  return {std::max(1, size.pixel_width / size.columns), std::max(1, size.pixel_height / size.rows)};
}

CellRect fit_picture(const TerminalSize& size) {
  const CellPixels cell = cell_pixels(size);
  // The rows above the bottom line; a terminal of one row has only that one.
  const int above = std::max(size.rows - 1, 1);
  // The tallest picture whose 4:3 width fits, then its width to the nearest cell.
  int rows = std::min(above, size.columns * cell.width * 3 / (4 * cell.height));
  rows = std::max(rows, 1);
  int columns = static_cast<int>(
      std::lround(static_cast<double>(rows) * cell.height * 4 / (3.0 * cell.width)));
  columns = std::clamp(columns, 1, size.columns);
  return {(size.columns - columns) / 2, (above - rows) / 2, columns, rows};
}

}  // namespace kelmori

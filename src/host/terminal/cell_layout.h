// SPDX-License-Identifier: MIT
#pragma once
#include "host/terminal/terminal_session.h"

namespace kelmori {

// A rectangle of character cells, from the top left, 0-based.
struct CellRect {
  int x = 0, y = 0, columns = 0, rows = 0;
  friend bool operator==(const CellRect&, const CellRect&) = default;
};

// Where the 4:3 picture goes on a terminal of `size`: as large as it fits, centred. A cell's
// shape is taken from the terminal's size in pixels where it reports one, else a cell is
// twice as tall as wide.
CellRect fit_picture(const TerminalSize& size);

}  // namespace kelmori

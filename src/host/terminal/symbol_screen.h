// SPDX-License-Identifier: MIT
#pragma once
#include <vector>

#include "host/terminal/cell_layout.h"
#include "host/terminal/cell_picture.h"
#include "host/terminal/terminal_graphics.h"
#include "runtime/frame_view.h"

namespace kelmori {

// The page as a terminal of symbols shows it: the picture in symbols, and the page's text as
// text. Runs of text that the picture gives a column a character are written there as
// characters, in their colours, the page under them cleared to their background so that no
// symbol shows bits of their glyphs. A page that holds nothing but text on one background
// (the closing screen) is written as a text screen instead, on the terminal's own grid, where
// the terminal has the page's columns: whatever room the 4:3 picture would have.
class SymbolScreen {
 public:
  explicit SymbolScreen(const TerminalGraphics& graphics);

  struct Drawn {
    const std::vector<Cell>* cells;  // row by row, `where.columns` wide
    CellRect where;
  };
  // The page on a terminal of `size`, its picture at `picture` when it is one.
  Drawn draw(const FrameView& page, const TerminalSize& size, CellRect picture);
  // The look the page is drawn in from the next draw on (sharp or a mono look).
  void set_look(Look look);

 private:
  TerminalGraphics m_graphics;
  CellPicture m_picture;
  Look m_look = Look::Sharp;
  std::vector<std::uint8_t> m_cleared;  // the page with the runs written as text cleared
  std::vector<Cell> m_cells;
};

}  // namespace kelmori

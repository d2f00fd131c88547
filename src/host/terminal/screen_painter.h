// SPDX-License-Identifier: MIT
#pragma once
#include <string>
#include <vector>

#include "host/terminal/cell_layout.h"
#include "host/terminal/cell_picture.h"
#include "host/terminal/terminal_graphics.h"

namespace kelmori {

// Keeps what the terminal shows, cell by cell, and writes the escape sequences that turn it
// into the next screen: only the cells that differ, the cursor moved only where a run of them
// breaks off, a colour set only where it changes.
class ScreenPainter {
 public:
  explicit ScreenPainter(TerminalGraphics::Colours colours);

  // The screen as it should look: black, the picture's cells at `where`, and `message` (when
  // not empty) as text on the bottom line.
  void compose(int columns, int rows, const std::vector<Cell>* picture, CellRect where,
               const std::string& message);
  // Appends what turns the terminal's screen into the composed one. After a change of size
  // the terminal's content is unknown: it is cleared and everything drawn.
  void paint(std::string& out);
  // The terminal shows something else now (a picture drawn in pixels over the cells).
  void forget() { m_known = false; }

 private:
  void set_colours(const Cell& cell, std::string& out);

  TerminalGraphics::Colours m_colours;
  int m_columns = 0, m_rows = 0;
  std::vector<Cell> m_wanted;
  std::vector<Cell> m_shown;
  bool m_known = false;      // whether m_shown is what the terminal shows
  int m_fg = -1, m_bg = -1;  // the colours set last, -1 unknown
};

// UTF-8 of one code point.
void append_utf8(char32_t symbol, std::string& out);

}  // namespace kelmori

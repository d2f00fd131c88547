// SPDX-License-Identifier: MIT
#pragma once
#include <string>
#include <vector>

#include "host/terminal/cell_layout.h"
#include "host/terminal/page_text.h"
#include "host/terminal/terminal_graphics.h"

namespace kelmori {

// A line of the page's text as the terminal writes it: its characters from cell (x, y) on. A
// run that is wrapped is several lines of the same run.
struct PlacedRun {
  const TextRun* run = nullptr;
  int x = 0, y = 0;
  std::u32string characters;
};

// The characters of a run as the terminal shows them: Unicode, or ASCII (a letter that ASCII
// lacks as the language writes it without, "ae" for æ, where `room` allows, else one letter).
std::u32string terminal_characters(const std::string& text, TerminalGraphics::Characters set,
                                   std::size_t room);

// `text` in lines of at most `width` characters, broken at blanks, a word longer than a line
// cut where the line ends.
std::vector<std::u32string> wrap(const std::u32string& text, int width);

// Where the page's runs go on a terminal `columns` wide whose picture of the whole page is at
// `picture`, in the terminal's cells. Each goes at the cell where it begins, on the row through
// its middle, where the cells it covers give it a column a character. A run they do not is
// written as text anyway: centred on where it stands in the picture, over the picture's
// neighbours and the margins beside it as far as it needs, and wrapped onto the rows below
// where even the terminal's width is too narrow; the picture stays symbols only where there
// is nothing to read. Runs that would run into one placed before them are left out: they stay
// in the picture.
std::vector<PlacedRun> place_in_picture(const PageText& text, CellRect picture, int columns,
                                        TerminalGraphics::Characters set);

// Where they go on a terminal of `columns` x `rows` used as the page's own text grid, centred
// where the terminal is larger. On a terminal with fewer columns than the page, a row of the
// page that does not fit as it stands has each of its runs from the left, wrapped onto further
// rows where it needs them; the rows after it move down. Lines that find no row left are left
// out; empty where the terminal has no room for the first of them.
std::vector<PlacedRun> place_on_grid(const PageText& text, int columns, int rows,
                                     TerminalGraphics::Characters set);

}  // namespace kelmori

// SPDX-License-Identifier: MIT
#pragma once
#include <string>
#include <vector>

#include "host/terminal/page_text.h"
#include "host/terminal/terminal_graphics.h"

namespace kelmori {

// A run of the page's text as the terminal writes it: its characters from cell (x, y) on.
struct PlacedRun {
  const TextRun* run = nullptr;
  int x = 0, y = 0;
  std::u32string characters;
};

// The characters of a run as the terminal shows them: Unicode, or ASCII (a letter that ASCII
// lacks as the language writes it without, "ae" for æ, where `room` allows, else one letter).
std::u32string terminal_characters(const std::string& text, TerminalGraphics::Characters set,
                                   std::size_t room);

// Where the page's runs go in a picture of `columns` x `rows` cells over the whole page: each
// at the cell where it begins, on the row through its middle, as long as the cells it covers
// give it a column a character. Runs that do not fit, or would run into one placed before
// them, are left out: they stay in the picture.
std::vector<PlacedRun> place_in_picture(const PageText& text, int columns, int rows,
                                        TerminalGraphics::Characters set);

// Where they go on a terminal of `columns` x `rows` used as the page's own text grid, centred
// where the terminal is larger; empty where it has too few columns or rows for them.
std::vector<PlacedRun> place_on_grid(const PageText& text, int columns, int rows,
                                     TerminalGraphics::Characters set);

}  // namespace kelmori

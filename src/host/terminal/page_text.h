// SPDX-License-Identifier: MIT
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/frame_view.h"

namespace kelmori {

// A run of text on a page: cells of the page's character grid that each hold exactly one text
// character of the demo's font in the same two colours, side by side on one row (a word, a
// line), blank cells of its background between them.
struct TextRun {
  int row = 0, column = 0;  // of its first character on the grid, from 0
  std::string text;         // code page 865
  std::uint8_t fg = 15, bg = 0;
  friend bool operator==(const TextRun&, const TextRun&) = default;
};

// The text a page shows, on the grid its mode prints on: 8x8 cells on the 200-line mode, 8x16
// on the others.
struct PageText {
  int columns = 0, rows = 0;
  int cell_height = 0;
  std::vector<TextRun> runs;  // row by row, left to right
  // Nothing but runs on one background: every other cell is blank in the runs' background.
  bool only_text = false;
  std::uint8_t background = 0;
};

// Reads the text runs off a page. A cell matches a character only if each of its pixels is
// the glyph's in one colour or its background in the other; the PC's graphic symbols (box
// drawing, blocks) are no text, and a run needs two characters at least, so the scenes'
// lines are not taken for text.
PageText find_text(const FrameView& view);

}  // namespace kelmori

// SPDX-License-Identifier: MIT
#pragma once
#include <string>
#include <vector>

#include "runtime/frame_view.h"

namespace kelmori::testing {

// Reads the text on a picture back, cell by cell, by matching each 8-pixel-wide cell against
// the glyphs of the mode's font (white on black). Rows come back without trailing blanks; a
// cell of one colour reads as a blank, a cell that matches no glyph as '?'. Code page 865 bytes are
// returned as they are.
std::vector<std::string> screen_text(const FrameView& view);

// The same, row `row` (from 1) only.
std::string screen_row(const FrameView& view, int row);

}  // namespace kelmori::testing

// SPDX-License-Identifier: MIT
#include "host/terminal/symbol_screen.h"

#include <algorithm>

#include "host/terminal/page_text.h"
#include "host/terminal/text_layout.h"

namespace kelmori {
namespace {

// Writes a line of text into `cells`, a frame `frame.columns` wide at `frame` on the terminal.
void write_run(const PlacedRun& placed, TerminalGraphics::Colours colours, Look look,
               CellRect frame, std::vector<Cell>& cells) {
  const std::int32_t fg = CellPicture::colour_of(placed.run->fg, colours, look);
  const std::int32_t bg = CellPicture::colour_of(placed.run->bg, colours, look);
  // From the terminal's coordinates to the frame's; a run on a row outside the frame is dropped
  // whole.
  const int y = placed.y - frame.y;
  if (y < 0 || y >= frame.rows) return;
  const std::size_t row = static_cast<std::size_t>(y) * frame.columns;
  for (std::size_t i = 0; i < placed.characters.size(); ++i) {
    const int x = placed.x - frame.x + static_cast<int>(i);
    // Characters left of the frame are skipped one by one, as later ones may still fall inside;
    // past the right edge none can, so the loop ends.
    if (x < 0) continue;
    if (x >= frame.columns) break;
    cells[row + x] = {placed.characters[i], fg, bg};
  }
}

bool inside(const PlacedRun& placed, CellRect rect) {
  // The end is exclusive: 5 characters at x 10 end at 15, and so just fit a rectangle of 10
  // columns that starts at 5.
  return placed.y >= rect.y && placed.y < rect.y + rect.rows && placed.x >= rect.x &&
         placed.x + static_cast<int>(placed.characters.size()) <= rect.x + rect.columns;
}

}  // namespace

SymbolScreen::SymbolScreen(const TerminalGraphics& graphics)
    : m_graphics(graphics), m_picture(graphics.colours, graphics.characters) {}

void SymbolScreen::set_look(Look look) {
  m_look = look;
  // The picture and the text written over it take their colours separately, so both need the same
  // look.
  m_picture.set_look(look);
}

SymbolScreen::Drawn SymbolScreen::draw(const FrameView& page, const TerminalSize& size,
                                       CellRect picture) {
  // The cells handed back belong to this object and are overwritten by later draws, so they are to
  // be used before the next one.
  const PageText text = find_text(page);
  const TerminalGraphics::Colours colours = m_graphics.colours;
  if (text.only_text) {
    // The rows above the bottom line, which is the break prompt's and the position's.
    const int rows = std::max(size.rows - 1, 1);
    const std::vector<PlacedRun> grid =
        place_on_grid(text, size.columns, rows, m_graphics.characters);
    // An empty grid means the text was not placed, and the page goes on to be drawn as a picture.
    if (!grid.empty()) {
      const CellRect screen{0, 0, size.columns, rows};
      const std::int32_t background = CellPicture::colour_of(text.background, colours, m_look);
      m_cells.assign(static_cast<std::size_t>(size.columns) * rows,
                     Cell{U' ', background, background});
      for (const PlacedRun& placed : grid) write_run(placed, colours, m_look, screen, m_cells);
      return {&m_cells, screen};
    }
  }
  const std::vector<PlacedRun> runs =
      place_in_picture(text, picture, size.columns, m_graphics.characters);
  FrameView shown = page;
  if (!runs.empty()) {
    // The page's pixels are only read, so the clearing is done on a copy.
    m_cleared.assign(page.pixels, page.pixels + static_cast<std::size_t>(page.width) * page.height);
    for (const PlacedRun& placed : runs) {
      const TextRun& run = *placed.run;
      for (int y = 0; y < text.cell_height; ++y) {
        // A character is 8 pixels wide: on a page 640 wide with cells 16 high, a run at row 2,
        // column 5 starts at pixel 32 * 640 + 40 = 20520.
        std::uint8_t* line = m_cleared.data() +
                             static_cast<std::size_t>(run.row * text.cell_height + y) * page.width +
                             run.column * 8;
        std::fill_n(line, run.text.size() * 8, run.bg);
      }
    }
    shown.pixels = m_cleared.data();
  }
  const std::vector<Cell>& cells = m_picture.draw(shown, picture.columns, picture.rows);
  // With no text to write over them, the picture's cells are passed on without a copy.
  if (runs.empty()) return {&cells, picture};
  // Text that goes past the picture's sides (a small terminal's) takes the rows' whole width,
  // the margins black.
  const bool within = std::all_of(runs.begin(), runs.end(),
                                  [&](const PlacedRun& placed) { return inside(placed, picture); });
  // One run that sticks out widens the frame for all rows. It keeps the picture's y and height, so
  // only columns shift.
  const CellRect frame = within ? picture : CellRect{0, picture.y, size.columns, picture.rows};
  if (within) {
    m_cells = cells;
  } else {
    const std::int32_t black = CellPicture::colour_of(0, colours, m_look);
    m_cells.assign(static_cast<std::size_t>(frame.columns) * frame.rows, Cell{U' ', black, black});
    for (int y = 0; y < picture.rows; ++y) {
      // The wide frame starts at the terminal's column 0, so each picture row is set in by
      // picture.x.
      std::copy_n(cells.begin() + static_cast<std::ptrdiff_t>(y) * picture.columns, picture.columns,
                  m_cells.begin() + static_cast<std::ptrdiff_t>(y) * frame.columns + picture.x);
    }
  }
  // Last, since the text must replace the symbols drawn from the cleared page.
  for (const PlacedRun& placed : runs) write_run(placed, colours, m_look, frame, m_cells);
  return {&m_cells, frame};
}

}  // namespace kelmori

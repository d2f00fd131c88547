// SPDX-License-Identifier: MIT
#include "host/terminal/symbol_screen.h"

#include <algorithm>

#include "host/terminal/page_text.h"
#include "host/terminal/text_layout.h"

namespace kelmori {
namespace {

void write_run(const PlacedRun& placed, TerminalGraphics::Colours colours, int columns,
               std::vector<Cell>& cells) {
  const std::int32_t fg = CellPicture::colour_of(placed.run->fg, colours);
  const std::int32_t bg = CellPicture::colour_of(placed.run->bg, colours);
  const std::size_t row = static_cast<std::size_t>(placed.y) * columns;
  for (std::size_t i = 0; i < placed.characters.size(); ++i) {
    const int x = placed.x + static_cast<int>(i);
    if (x >= columns) break;
    cells[row + x] = {placed.characters[i], fg, bg};
  }
}

}  // namespace

SymbolScreen::SymbolScreen(const TerminalGraphics& graphics)
    : m_graphics(graphics), m_picture(graphics.colours, graphics.characters) {}

SymbolScreen::Drawn SymbolScreen::draw(const FrameView& page, const TerminalSize& size,
                                       CellRect picture) {
  const PageText text = find_text(page);
  const TerminalGraphics::Colours colours = m_graphics.colours;
  if (text.only_text) {
    const std::vector<PlacedRun> grid =
        place_on_grid(text, size.columns, size.rows, m_graphics.characters);
    if (!grid.empty()) {
      const std::int32_t background = CellPicture::colour_of(text.background, colours);
      m_cells.assign(static_cast<std::size_t>(size.columns) * size.rows,
                     Cell{U' ', background, background});
      for (const PlacedRun& placed : grid) write_run(placed, colours, size.columns, m_cells);
      return {&m_cells, {0, 0, size.columns, size.rows}};
    }
  }
  const std::vector<PlacedRun> runs =
      place_in_picture(text, picture.columns, picture.rows, m_graphics.characters);
  FrameView shown = page;
  if (!runs.empty()) {
    m_cleared.assign(page.pixels, page.pixels + static_cast<std::size_t>(page.width) * page.height);
    for (const PlacedRun& placed : runs) {
      const TextRun& run = *placed.run;
      for (int y = 0; y < text.cell_height; ++y) {
        std::uint8_t* line = m_cleared.data() +
                             static_cast<std::size_t>(run.row * text.cell_height + y) * page.width +
                             run.column * 8;
        std::fill_n(line, run.text.size() * 8, run.bg);
      }
    }
    shown.pixels = m_cleared.data();
  }
  const std::vector<Cell>& cells = m_picture.draw(shown, picture.columns, picture.rows);
  if (runs.empty()) return {&cells, picture};
  m_cells = cells;
  for (const PlacedRun& placed : runs) write_run(placed, colours, picture.columns, m_cells);
  return {&m_cells, picture};
}

}  // namespace kelmori

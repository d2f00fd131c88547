// SPDX-License-Identifier: MIT
#include "host/terminal/text_layout.h"

#include <algorithm>

#include "host/terminal/code_page_865.h"

namespace kelmori {

std::u32string terminal_characters(const std::string& text, TerminalGraphics::Characters set,
                                   std::size_t room) {
  std::u32string out;
  if (set == TerminalGraphics::Characters::Unicode) {
    for (const char c : text) out.push_back(unicode_of(static_cast<std::uint8_t>(c)));
    return out;
  }
  for (const char c : text) {
    for (const char a : ascii_of(static_cast<std::uint8_t>(c))) out.push_back(a);
  }
  if (out.size() <= room) return out;
  // One letter each, where the long forms do not fit.
  out.clear();
  for (const char c : text) out.push_back(ascii_of(static_cast<std::uint8_t>(c)).front());
  return out;
}

std::vector<PlacedRun> place_in_picture(const PageText& text, int columns, int rows,
                                        TerminalGraphics::Characters set) {
  std::vector<PlacedRun> placed;
  if (text.columns == 0 || text.rows == 0) return placed;
  const int width = text.columns * 8;
  const int height = text.rows * text.cell_height;
  std::vector<int> row_end(static_cast<std::size_t>(rows), 0);  // past the last placed character
  for (const TextRun& run : text.runs) {
    const int x0 = run.column * 8;
    const int x1 = (run.column + static_cast<int>(run.text.size())) * 8;
    int first = x0 * columns / width;
    const int last = (x1 * columns + width - 1) / width;  // one past the cells it covers
    const int y = (run.row * text.cell_height + text.cell_height / 2) * rows / height;
    first = std::max(first, row_end[y]);
    if (last <= first) continue;
    std::u32string characters =
        terminal_characters(run.text, set, static_cast<std::size_t>(last - first));
    if (static_cast<int>(characters.size()) > last - first) continue;
    row_end[y] = first + static_cast<int>(characters.size()) + 1;
    placed.push_back({&run, first, y, std::move(characters)});
  }
  return placed;
}

std::vector<PlacedRun> place_on_grid(const PageText& text, int columns, int rows,
                                     TerminalGraphics::Characters set) {
  std::vector<PlacedRun> placed;
  if (columns < text.columns || text.runs.empty()) return placed;
  const int last_row = text.runs.back().row;
  if (last_row >= rows) return placed;
  const int left = (columns - text.columns) / 2;
  const int top = std::max(0, (rows - text.rows) / 2);
  const int shift = std::min(top, rows - 1 - last_row);
  for (const TextRun& run : text.runs) {
    const int x = left + run.column;
    placed.push_back({&run, x, shift + run.row,
                      terminal_characters(run.text, set, static_cast<std::size_t>(columns - x))});
  }
  return placed;
}

}  // namespace kelmori

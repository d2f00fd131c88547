// SPDX-License-Identifier: MIT
#include "host/terminal/text_layout.h"

#include <algorithm>
#include <limits>

#include "host/terminal/code_page_865.h"

namespace kelmori {
namespace {

constexpr std::size_t kAnyRoom = std::numeric_limits<std::size_t>::max();

// The cells taken on each row, so that lines keep a blank between them.
class Taken {
 public:
  explicit Taken(int rows) : m_rows(static_cast<std::size_t>(std::max(rows, 0))) {}
  // Whether [x, x + length) and a blank on each side are free on row y.
  bool free(int x, int y, int length) const {
    if (y < 0 || y >= static_cast<int>(m_rows.size())) return false;
    for (const auto& [from, to] : m_rows[y]) {
      if (x < to + 1 && from < x + length + 1) return false;
    }
    return true;
  }
  void take(int x, int y, int length) { m_rows[y].emplace_back(x, x + length); }

 private:
  std::vector<std::vector<std::pair<int, int>>> m_rows;
};

}  // namespace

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
  // One character a byte, returned even when that is still more than `room`, so place_in_picture
  // checks the size again.
  for (const char c : text) out.push_back(ascii_of(static_cast<std::uint8_t>(c)).front());
  return out;
}

std::vector<std::u32string> wrap(const std::u32string& text, int width) {
  std::vector<std::u32string> lines;
  if (width <= 0) return lines;
  const auto limit = static_cast<std::size_t>(width);
  std::size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && text[at] == U' ') ++at;  // no line begins with blanks
    if (at == text.size()) break;
    std::size_t end = std::min(text.size(), at + limit);
    if (end < text.size() && text[end] != U' ') {
      // Back to the last blank, unless the word is longer than a line.
      const std::size_t blank = text.rfind(U' ', end);
      if (blank != std::u32string::npos && blank > at) end = blank;
    }
    std::u32string line = text.substr(at, end - at);
    while (!line.empty() && line.back() == U' ') line.pop_back();
    lines.push_back(std::move(line));
    at = end;
  }
  return lines;
}

std::vector<PlacedRun> place_in_picture(const PageText& text, CellRect picture, int columns,
                                        TerminalGraphics::Characters set) {
  std::vector<PlacedRun> placed;
  if (text.columns == 0 || text.rows == 0 || picture.columns <= 0 || picture.rows <= 0) {
    return placed;
  }
  const int width = text.columns * 8;
  const int height = text.rows * text.cell_height;
  Taken taken(picture.y + picture.rows);
  for (const TextRun& run : text.runs) {
    // The cells it covers in the picture, in the terminal's columns.
    const int x0 = run.column * 8;
    const int x1 = (run.column + static_cast<int>(run.text.size())) * 8;
    const int first = picture.x + x0 * picture.columns / width;
    const int last = picture.x + (x1 * picture.columns + width - 1) / width;  // one past
    const int y =
        picture.y + (run.row * text.cell_height + text.cell_height / 2) * picture.rows / height;
    const std::u32string fitted =
        terminal_characters(run.text, set, static_cast<std::size_t>(last - first));
    const int length = static_cast<int>(fitted.size());
    if (length <= last - first) {
      // Where it stands, or as far right of a run before it as its cells allow.
      int x = first;
      while (x + length <= last && !taken.free(x, y, length)) ++x;
      if (x + length > last) continue;
      taken.take(x, y, length);
      placed.push_back({&run, x, y, fitted});
      continue;
    }
    // Text anyway: centred where it stands, wrapped where the terminal is too narrow, from
    // the row through its middle down (up as far as the picture's last row needs).
    const std::vector<std::u32string> lines =
        wrap(terminal_characters(run.text, set, static_cast<std::size_t>(columns)), columns);
    const int count = static_cast<int>(lines.size());
    const int top = std::max(picture.y, std::min(y, picture.y + picture.rows - count));
    if (top + count > picture.y + picture.rows) continue;
    std::vector<PlacedRun> run_lines;
    for (int i = 0; i < count; ++i) {
      const int line_length = static_cast<int>(lines[i].size());
      const int x = std::clamp((first + last - line_length) / 2, 0, columns - line_length);
      if (!taken.free(x, top + i, line_length)) break;
      run_lines.push_back({&run, x, top + i, lines[i]});
    }
    if (static_cast<int>(run_lines.size()) < count) continue;
    for (PlacedRun& line : run_lines) {
      taken.take(line.x, line.y, static_cast<int>(line.characters.size()));
      placed.push_back(std::move(line));
    }
  }
  return placed;
}

std::vector<PlacedRun> place_on_grid(const PageText& text, int columns, int rows,
                                     TerminalGraphics::Characters set) {
  std::vector<PlacedRun> placed;
  if (text.runs.empty() || columns <= 0) return placed;
  if (columns >= text.columns) {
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
  // Narrower than the page: row by row, the rows after a wrapped one moved down.
  int extra = 0;
  for (auto row_begin = text.runs.begin(); row_begin != text.runs.end();) {
    const auto row_end = std::find_if(
        row_begin, text.runs.end(), [&](const TextRun& run) { return run.row != row_begin->row; });
    const int y = row_begin->row + extra;
    if (y >= rows) break;
    // As they stand, where every run of the row fits there.
    std::vector<PlacedRun> as_they_stand;
    for (auto run = row_begin; run != row_end; ++run) {
      std::u32string characters = terminal_characters(
          run->text, set, static_cast<std::size_t>(std::max(columns - run->column, 0)));
      if (run->column + static_cast<int>(characters.size()) > columns) break;
      as_they_stand.push_back({&*run, run->column, y, std::move(characters)});
    }
    if (std::ssize(as_they_stand) == row_end - row_begin) {
      placed.insert(placed.end(), as_they_stand.begin(), as_they_stand.end());
    } else {
      // Each run of the row from the left, wrapped, one below the other.
      int line_y = y;
      for (auto run = row_begin; run != row_end && line_y < rows; ++run) {
        for (std::u32string& line : wrap(terminal_characters(run->text, set, kAnyRoom), columns)) {
          if (line_y >= rows) break;
          placed.push_back({&*run, 0, line_y++, std::move(line)});
        }
      }
      extra += std::max(line_y - y - 1, 0);
    }
    row_begin = row_end;
  }
  return placed;
}

}  // namespace kelmori

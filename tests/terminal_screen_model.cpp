// SPDX-License-Identifier: MIT
#include "terminal_screen_model.h"

#include <algorithm>
#include <cstdlib>

namespace kelmori::testing {
namespace {

// The numbers of a CSI sequence's parameters, 0 for an empty one.
std::vector<int> parameters(const std::string& text) {
  // Starting with one zero means even empty text gives a number, so callers may read numbers[0]
  // unchecked. "12;;5" gives 12, 0, 5, and characters such as `?` are skipped.
  std::vector<int> numbers(1, 0);
  for (const char c : text) {
    if (c == ';') {
      numbers.push_back(0);
    } else if (c >= '0' && c <= '9') {
      numbers.back() = numbers.back() * 10 + (c - '0');
    }
  }
  return numbers;
}

// `æ`, 0xE6, takes the two-byte branch and becomes C3 A6.
void append_utf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

ScreenModel::ScreenModel(int columns, int rows, int cell_width, int cell_height)
    : m_columns(columns),
      m_rows(rows),
      m_cell_width(cell_width),
      m_cell_height(cell_height),
      m_cells(static_cast<std::size_t>(columns) * rows, U' '),
      m_covered(m_cells.size(), false) {}

// Works through whatever is complete in m_pending. An unfinished sequence or character breaks the
// loop and stays at the front for the next call to complete.
void ScreenModel::feed(const std::string& bytes) {
  m_pending += bytes;
  std::size_t at = 0;
  while (at < m_pending.size()) {
    const unsigned char c = static_cast<unsigned char>(m_pending[at]);
    if (c == 0x1b) {
      if (at + 1 >= m_pending.size()) break;
      const char kind = m_pending[at + 1];
      std::size_t end;
      if (kind == '[') {
        // CSI: up to its final byte.
        end = m_pending.find_first_not_of("0123456789;?<=> ", at + 2);
        if (end == std::string::npos) break;
        ++end;
      } else if (kind == 'P' || kind == '_') {
        // DCS and APC: up to the string terminator.
        end = m_pending.find("\x1b\\", at + 2);
        if (end == std::string::npos) break;
        end += 2;
      } else {
        // Any other escape is taken as two bytes, which sequence() then ignores.
        end = at + 2;
      }
      sequence(m_pending.substr(at, end - at));
      at = end;
      continue;
    }
    if (c == '\r') {
      m_x = 0;
      ++at;
      continue;
    }
    if (c == '\n') {
      // The column is kept, as only a carriage return resets it. On the last row the cursor stays
      // and the scroll is counted, but the stored cells do not move up.
      if (++m_y >= m_rows) {
        ++m_scrolls;
        m_y = m_rows - 1;
      }
      ++at;
      continue;
    }
    // A character, in UTF-8.
    const std::size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    if (at + length > m_pending.size()) break;
    // The mask keeps the lead byte's payload bits: for two bytes 0xFF >> 3 is 0x1F, so C3 A6 gives
    // 3, then 3 << 6 | 0x26 = 0xE6.
    char32_t code = length == 1 ? c : c & (0xFF >> (length + 1));
    for (std::size_t i = 1; i < length; ++i) code = code << 6 | (m_pending[at + i] & 0x3F);
    // Other control characters are consumed without touching a cell or the cursor.
    if (c >= 0x20) {
      // Line wrap is off: the last column takes what goes past it.
      const std::size_t cell = static_cast<std::size_t>(m_y) * m_columns + m_x;
      m_cells[cell] = code;
      m_covered[cell] = false;
      m_x = std::min(m_x + 1, m_columns - 1);
    }
    at += length;
  }
  m_pending.erase(0, at);
}

void ScreenModel::sequence(const std::string& text) {
  if (text[1] == 'P') {
    const std::size_t q = text.find('q');
    // The first `q` ends the DCS parameters. The 3 takes off the `q` itself and the two bytes of
    // the terminator.
    if (q != std::string::npos) sixels(text.substr(q + 1, text.size() - q - 3));
    return;
  }
  if (text[1] == '_') {
    if (text.size() > 3 && text[2] == 'G') kitty(text.substr(3, text.size() - 5));
    return;
  }
  if (text[1] != '[') return;
  const char final = text.back();
  const std::vector<int> numbers = parameters(text.substr(2, text.size() - 3));
  if (final == 'H' || final == 'f') {
    // Positions count from 1 on the wire and from 0 here, and a missing or zero one means 1:
    // "5;10" goes to row 4, column 9, and no parameters to the top left.
    m_y = std::clamp(std::max(numbers[0], 1) - 1, 0, m_rows - 1);
    m_x = std::clamp(std::max(numbers.size() > 1 ? numbers[1] : 1, 1) - 1, 0, m_columns - 1);
  } else if (final == 'J' && numbers[0] == 2) {
    // Clearing leaves the cursor, the list of pictures and the scroll count as they are.
    std::fill(m_cells.begin(), m_cells.end(), U' ');
    std::fill(m_covered.begin(), m_covered.end(), false);
  }
}

void ScreenModel::sixels(const std::string& body) {
  Picture picture{.kind = Picture::Kind::Sixels, .row = m_y, .column = m_x};
  int bands = 1;
  bool first_band = true;
  for (std::size_t i = 0; i < body.size(); ++i) {
    const char c = body[i];
    if (c == '"') {
      const std::size_t end = body.find_first_not_of("0123456789;", i + 1);
      const std::vector<int> raster = parameters(body.substr(i + 1, end - i - 1));
      // The raster attributes are two aspect numbers, then width and height. The height is counted
      // from the bands instead.
      if (raster.size() >= 4) picture.width = raster[2];
      // One short of the end, because the loop's own ++i steps onto the next character.
      i = end - 1;
    } else if (c == '#') {
      const std::size_t end = body.find_first_not_of("0123456789;", i + 1);
      const std::vector<int> colour = parameters(body.substr(i + 1, end - i - 1));
      // A selection, not a definition of the colour.
      if (first_band && colour.size() == 1) picture.first_band_colours.push_back(colour[0]);
      i = end - 1;
    } else if (c == '-') {
      ++bands;
      first_band = false;
    }
  }
  picture.height = bands * 6;
  // The pixel rows it covers from the top of its cell, and the row of cells of its last.
  const int last_row = m_y + (picture.height - 1) / m_cell_height;
  // Four bands are 24 pixels; with cells 16 high, 23 / 16 = 1, so the picture covers two rows.
  picture.rows = last_row - m_y + 1;
  cover(picture, (picture.width + m_cell_width - 1) / m_cell_width);
  m_pictures.push_back(picture);
  // The cursor goes to the row below the last band.
  m_x = picture.column;
  m_y = last_row + 1;
  // With 24 rows, a picture ending on row 23 puts the cursor on row 24: one scroll, and the cursor
  // back on row 23.
  if (m_y >= m_rows) {
    m_scrolls += m_y - (m_rows - 1);
    m_y = m_rows - 1;
  }
}

void ScreenModel::kitty(const std::string& body) {
  const std::string controls = body.substr(0, body.find(';'));
  // Only the first chunk of a transmission places the picture.
  if (controls.find("a=T") == std::string::npos) return;
  Picture picture{.kind = Picture::Kind::Kitty, .row = m_y, .column = m_x};
  // The comma in the search ties the match to the start of a key, and atoi stops at the next
  // comma. Without the key the picture counts as one cell that way.
  const std::size_t r = controls.find(",r=");
  const std::size_t c = controls.find(",c=");
  picture.rows = r == std::string::npos ? 1 : std::atoi(controls.c_str() + r + 3);
  cover(picture, c == std::string::npos ? 1 : std::atoi(controls.c_str() + c + 3));
  m_pictures.push_back(picture);
  // The cursor stays put, and running past the bottom counts as one scroll however many rows are
  // over.
  if (m_y + picture.rows > m_rows) ++m_scrolls;
}

void ScreenModel::cover(const Picture& picture, int columns) {
  // Only the marks are clipped to the screen; the picture's recorded rows keep their full number.
  const int right = std::min(picture.column + columns, m_columns);
  for (int y = picture.row; y < std::min(picture.row + picture.rows, m_rows); ++y) {
    for (int x = picture.column; x < right; ++x) {
      m_covered[static_cast<std::size_t>(y) * m_columns + x] = true;
    }
  }
}

std::string ScreenModel::text(int y) const {
  std::string out;
  int end = m_columns;
  while (end > 0 && m_cells[static_cast<std::size_t>(y) * m_columns + end - 1] == U' ') --end;
  for (int x = 0; x < end; ++x)
    append_utf8(m_cells[static_cast<std::size_t>(y) * m_columns + x], out);
  return out;
}

bool ScreenModel::covered(int y) const {
  return std::any_of(m_covered.begin() + static_cast<std::ptrdiff_t>(y) * m_columns,
                     m_covered.begin() + static_cast<std::ptrdiff_t>(y + 1) * m_columns,
                     [](bool c) { return c; });
}

}  // namespace kelmori::testing

// SPDX-License-Identifier: MIT
#include <algorithm>
#include <array>
#include <cstring>

#include "runtime/display.h"
#include "runtime/font.h"
#include "runtime/program_end.h"

namespace kelmori {
namespace {

// Each glyph row byte expanded to its eight pixels, colour 15 on colour 0, so a cell row is
// one 8-byte store.
constexpr std::array<std::uint64_t, 256> make_row_pixels() {
  std::array<std::uint64_t, 256> rows{};
  for (int bits = 0; bits < 256; ++bits) {
    std::uint64_t pixels = 0;
    for (int i = 0; i < 8; ++i) {
      // Bit 7 is the leftmost pixel, which is the lowest byte in memory (little-endian).
      if (bits & (0x80 >> i)) pixels |= std::uint64_t{Display::kForeground} << (8 * i);
    }
    rows[bits] = pixels;
  }
  return rows;
}
constexpr std::array<std::uint64_t, 256> kRowPixels = make_row_pixels();

}  // namespace

void Display::set_text_cursor(int row, int column) {
  if (row < 1 || row > m_mode.rows || column < 1 || column > m_mode.columns()) {
    throw RuntimeError(kIllegalFunctionCall);
  }
  m_row = row;
  m_column = column;
  m_past_last_column = false;
}

void Display::print_line(std::string_view text, bool line_end) {
  print_on(work(), text, line_end);
}

void Display::print_line_on_shown_page(std::string_view text, bool line_end) {
  print_on(page_data(m_shown_page), text, line_end);
}

void Display::print_on(std::uint8_t* page, std::string_view text, bool line_end) {
  const int columns = m_mode.columns();
  const std::size_t room =
      m_past_last_column ? 0 : static_cast<std::size_t>(columns - m_column + 1);
  if (text.size() > room && m_column != 1) new_line(page);
  while (!text.empty()) {
    if (m_past_last_column) new_line(page);
    // The characters that go on this row, up to its last column, drawn together.
    const auto count = std::min(text.size(), static_cast<std::size_t>(columns - m_column + 1));
    draw_glyphs(page, m_row, m_column, text.substr(0, count));
    text.remove_prefix(count);
    // A character in the last column leaves the cursor there; the next one, or the closing
    // new line, moves on to the next row, once.
    const int last = m_column + static_cast<int>(count) - 1;
    if (last == columns) {
      m_column = columns;
      m_past_last_column = true;
    } else {
      m_column = last + 1;
    }
  }
  if (line_end) new_line(page);
}

void Display::new_line(std::uint8_t* page) {
  m_column = 1;
  m_past_last_column = false;
  if (m_row < m_mode.window_rows) {
    ++m_row;
  } else {
    scroll_window(page);
    m_row = m_mode.window_rows;
  }
}

// The text window moves up one row; its new last row is colour 0.
void Display::scroll_window(std::uint8_t* page) {
  const std::size_t row_bytes = static_cast<std::size_t>(m_mode.width) * m_mode.cell_height;
  const std::size_t window_bytes = row_bytes * static_cast<std::size_t>(m_mode.window_rows);
  std::memmove(page, page + row_bytes, window_bytes - row_bytes);
  std::memset(page + window_bytes - row_bytes, kBackground, row_bytes);
}

// The cells of one row of text, drawn a pixel row at a time across all of them, so that the
// stores of each pixel row go one after another along the page rather than down it.
void Display::draw_glyphs(std::uint8_t* page, int row, int column, std::string_view text) {
  const int width = m_mode.width;
  const int height = m_mode.cell_height;
  std::uint8_t* cells =
      page + static_cast<std::ptrdiff_t>(row - 1) * height * width + (column - 1) * 8;
  for (int y = 0; y < height; ++y, cells += width) {
    std::uint8_t* cell = cells;
    for (const char c : text) {
      const auto code = static_cast<std::uint8_t>(c);
      const std::uint8_t bits = height == 8 ? font_8x8[code][y] : font_8x16[code][y];
      std::memcpy(cell, &kRowPixels[bits], 8);
      cell += 8;
    }
  }
}

}  // namespace kelmori

// SPDX-License-Identifier: MIT
#include "host/terminal/screen_painter.h"

#include <algorithm>

namespace kelmori {
namespace {

// The terminal's colour number of black and of light grey, the message line's colours.
Cell message_cell(TerminalGraphics::Colours colours, char32_t symbol) {
  switch (colours) {
    case TerminalGraphics::Colours::True:
      // In true colour a cell's colour is one packed number, red in the top byte: 0xAAAAAA goes
      // out as 170;170;170. The indexed depths hold the terminal's colour number instead.
      return {symbol, 0xAAAAAA, 0x000000};
    case TerminalGraphics::Colours::Two:
      return {symbol, -1, -1};
    default:
      return {symbol, 7, 0};
  }
}

Cell black(TerminalGraphics::Colours colours) {
  Cell cell = message_cell(colours, U' ');
  // Both colours the same, so that a blank cell has no foreground of its own.
  cell.fg = cell.bg;
  return cell;
}

void append_number(int value, std::string& out) {
  out += std::to_string(value);
}

// The SGR parameters that set one colour: 38 (foreground) or 48 (background) for true colour
// and 256 colours, 30/40 and 90/100 for the 16 (30/40 only for the first eight).
void append_colour(TerminalGraphics::Colours colours, bool foreground, int colour,
                   std::string& out) {
  switch (colours) {
    case TerminalGraphics::Colours::True:
      out += foreground ? "38;2;" : "48;2;";
      append_number(colour >> 16 & 255, out);
      out += ';';
      append_number(colour >> 8 & 255, out);
      out += ';';
      append_number(colour & 255, out);
      return;
    case TerminalGraphics::Colours::Indexed256:
      out += foreground ? "38;5;" : "48;5;";
      append_number(colour, out);
      return;
    case TerminalGraphics::Colours::Indexed16:
    case TerminalGraphics::Colours::Indexed8:
      // Colour 12 as a foreground gives 90 + 4 = 94, and colour 7 as a background gives 40 + 7 =
      // 47.
      append_number((colour >= 8 ? (foreground ? 90 : 100) : (foreground ? 30 : 40)) + colour % 8,
                    out);
      return;
    case TerminalGraphics::Colours::Two:
      return;
  }
}

}  // namespace

void append_utf8(char32_t symbol, std::string& out) {
  const auto c = static_cast<std::uint32_t>(symbol);
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    // The lead byte takes the bits above the low six: U+00D7 gives 0xC0 | 3 = 0xC3, then 0x80 |
    // 0x17 = 0x97.
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | c >> 18);
    out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

ScreenPainter::ScreenPainter(TerminalGraphics::Colours colours) : m_colours(colours) {}

void ScreenPainter::compose(int columns, int rows, const std::vector<Cell>* picture, CellRect where,
                            const std::string& message) {
  if (columns != m_columns || rows != m_rows) {
    m_columns = columns;
    m_rows = rows;
    // paint() indexes m_shown by the new size, so it must first size it anew, which it does only
    // when the screen is unknown.
    m_known = false;
  }
  // Starting from black each time lets paint() wipe what an earlier picture or message left
  // outside the new one.
  m_wanted.assign(static_cast<std::size_t>(columns) * rows, black(m_colours));
  if (picture != nullptr) {
    // Nothing is clipped here: `where` must lie within the screen. With 80 columns and `where` at
    // x 10, y 2, the picture's first row lands at cell 170.
    for (int y = 0; y < where.rows; ++y) {
      std::copy_n(picture->begin() + static_cast<std::ptrdiff_t>(y) * where.columns, where.columns,
                  m_wanted.begin() + static_cast<std::ptrdiff_t>(where.y + y) * columns + where.x);
    }
  }
  if (!message.empty()) {
    // Printable ASCII, as the messages are, and the speed's "×"; cut to the line.
    auto line = m_wanted.begin() + static_cast<std::ptrdiff_t>(rows - 1) * columns;
    // The message takes the whole bottom line, over any picture cells there.
    std::fill_n(line, columns, message_cell(m_colours, U' '));
    int column = 0;
    for (std::size_t i = 0; i < message.size() && column < columns; ++i) {
      const unsigned char c = static_cast<unsigned char>(message[i]);
      char32_t shown = c >= 0x20 && c < 0x7f ? c : U'?';
      // The sign is two bytes but one column, so the second byte is skipped. Each byte of any
      // other multibyte character becomes a question mark of its own.
      if (message.compare(i, 2, "\xC3\x97") == 0) {
        shown = U'\u00D7';
        ++i;
      }
      line[column++] = message_cell(m_colours, shown);
    }
  }
}

void ScreenPainter::set_colours(const Cell& cell, std::string& out) {
  // In two colours the terminal's own are never changed.
  if (m_colours == TerminalGraphics::Colours::Two) return;
  // A space shows only its background.
  const bool fg = cell.symbol != U' ' && cell.fg != m_fg;
  const bool bg = cell.bg != m_bg;
  if (!fg && !bg) return;
  out += "\x1b[";
  if (fg) append_colour(m_colours, true, cell.fg, out);
  if (fg && bg) out += ';';
  if (bg) append_colour(m_colours, false, cell.bg, out);
  out += 'm';
  if (fg) m_fg = cell.fg;
  if (bg) m_bg = cell.bg;
}

void ScreenPainter::paint(std::string& out) {
  if (!m_known) {
    out += "\x1b[0m\x1b[2J";
    m_fg = m_bg = -1;
    // Symbol 0 differs from a space and from every character, so each such cell is drawn even in
    // two colours, where the wanted colours are -1 as well.
    m_shown.assign(m_wanted.size(), Cell{0, -1, -1});
    m_known = true;
  }
  for (int y = 0; y < m_rows; ++y) {
    // Starting each row without a known position means the code never relies on how the terminal
    // wraps at the right edge.
    int cursor_x = -1;  // where the cursor is on this row, -1 elsewhere
    for (int x = 0; x < m_columns; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * m_columns + x;
      const Cell& wanted = m_wanted[i];
      Cell& shown = m_shown[i];
      const bool same = wanted.symbol == shown.symbol && wanted.bg == shown.bg &&
                        (wanted.symbol == U' ' || wanted.fg == shown.fg);
      if (same) continue;
      // After a skipped cell the cursor lags behind x and has to be moved. The terminal counts
      // from 1: row 0, column 4 is sent as 1;5.
      if (cursor_x != x) {
        out += "\x1b[";
        append_number(y + 1, out);
        out += ';';
        append_number(x + 1, out);
        out += 'H';
      }
      set_colours(wanted, out);
      append_utf8(wanted.symbol, out);
      shown = wanted;
      // This counts on each symbol taking exactly one column.
      cursor_x = x + 1;
    }
  }
}

}  // namespace kelmori

// SPDX-License-Identifier: MIT
#include "host/terminal/page_text.h"

#include <array>
#include <cstring>
#include <optional>
#include <unordered_map>

#include "host/terminal/code_page_865.h"
#include "runtime/font.h"

namespace kelmori {
namespace {

// Blank cells a run may hold between two of its characters: words of a line go together.
constexpr int kLongestGap = 3;

// A cell's rows, one byte each (bit 7 the leftmost pixel), the colour looked at set.
using Rows = std::array<std::uint8_t, 16>;

// Folds the 16 bytes into one hash. Glyphs of 8 rows leave the last 8 bytes zero, both in the
// table and in read_cell(), so cells of that height still compare equal.
struct RowsHash {
  std::size_t operator()(const Rows& rows) const {
    std::uint64_t a, b;
    std::memcpy(&a, rows.data(), 8);
    std::memcpy(&b, rows.data() + 8, 8);
    return std::hash<std::uint64_t>()(a * 0x9E3779B97F4A7C15ull ^ b);
  }
};

// The text characters by their glyph, for one cell height; the lowest byte where two look
// alike (ASCII before the rest).
class Glyphs {
 public:
  explicit Glyphs(int height) {
    // Goes downwards so that a lower code overwrites a higher one with the same glyph. The space
    // is left out, since read_cell() reports a cell of one colour as Blank before any lookup.
    for (int byte = 255; byte >= 0; --byte) {
      const auto code = static_cast<std::uint8_t>(byte);
      if (!is_text_character(code) || code == ' ') continue;
      Rows rows{};
      for (int y = 0; y < height; ++y)
        rows[y] = height == 8 ? font_8x8[code][y] : font_8x16[code][y];
      m_by_rows[rows] = code;
    }
  }
  std::optional<std::uint8_t> find(const Rows& rows) const {
    const auto found = m_by_rows.find(rows);
    if (found == m_by_rows.end()) return std::nullopt;
    return found->second;
  }

 private:
  std::unordered_map<Rows, std::uint8_t, RowsHash> m_by_rows;
};

// What one cell of the grid holds.
struct CellText {
  enum class Kind { Blank, Character, Other } kind = Kind::Other;
  std::uint8_t code = ' ';
  std::uint8_t fg = 0, bg = 0;  // a blank cell's one colour in bg
};

CellText read_cell(const FrameView& view, int column, int row, int height, const Glyphs& glyphs) {
  const std::uint8_t* top =
      view.pixels + static_cast<std::size_t>(row) * height * view.width + column * 8;
  const std::uint8_t first = top[0];
  std::optional<std::uint8_t> second;
  Rows rows{};  // where the first colour is
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* line = top + static_cast<std::size_t>(y) * view.width;
    std::uint8_t bits = 0;
    for (int x = 0; x < 8; ++x) {
      const std::uint8_t pixel = line[x];
      if (pixel == first) {
        bits |= static_cast<std::uint8_t>(0x80 >> x);
      } else if (!second) {
        second = pixel;
      } else if (pixel != *second) {
        return {};
      }
    }
    rows[y] = bits;
  }
  if (!second) return {.kind = CellText::Kind::Blank, .bg = first};
  if (const auto code = glyphs.find(rows)) {
    return {.kind = CellText::Kind::Character, .code = *code, .fg = first, .bg = *second};
  }
  // The top left pixel may belong to the background as well as to the character, so the mask is
  // tried inverted too, with the colours swapped. Only the rows in use are flipped; the rest must
  // stay zero to match the table.
  for (int y = 0; y < height; ++y) rows[y] = static_cast<std::uint8_t>(~rows[y]);
  if (const auto code = glyphs.find(rows)) {
    return {.kind = CellText::Kind::Character, .code = *code, .fg = *second, .bg = first};
  }
  return {};
}

}  // namespace

PageText find_text(const FrameView& view) {
  static const Glyphs glyphs_8(8), glyphs_16(16);
  PageText text;
  text.cell_height = view.height == 200 ? 8 : 16;
  text.columns = view.width / 8;
  text.rows = view.height / text.cell_height;
  const Glyphs& glyphs = text.cell_height == 8 ? glyphs_8 : glyphs_16;
  if (text.columns == 0 || text.rows == 0 || view.pixels == nullptr) return text;

  bool only_text = true;
  std::optional<std::uint8_t> background;
  // The first colour seen becomes the background; a different one later clears only_text for good.
  const auto one_background = [&](std::uint8_t colour) {
    if (!background) background = colour;
    only_text = only_text && *background == colour;
  };
  std::vector<CellText> line(static_cast<std::size_t>(text.columns));
  for (int row = 0; row < text.rows; ++row) {
    for (int column = 0; column < text.columns; ++column) {
      line[column] = read_cell(view, column, row, text.cell_height, glyphs);
    }
    for (int column = 0; column < text.columns;) {
      const CellText& cell = line[column];
      if (cell.kind != CellText::Kind::Character) {
        if (cell.kind == CellText::Kind::Blank) {
          one_background(cell.bg);
        } else {
          only_text = false;
        }
        ++column;
        continue;
      }
      // The run from here: characters in these colours, short gaps of blanks in its
      // background between them.
      TextRun run{.row = row, .column = column, .text = {}, .fg = cell.fg, .bg = cell.bg};
      int end = column;  // one past its last character
      int characters = 0;
      for (int at = column; at < text.columns;) {
        const CellText& next = line[at];
        if (next.kind == CellText::Kind::Character && next.fg == run.fg && next.bg == run.bg) {
          run.text.append(static_cast<std::size_t>(at - end), ' ');
          run.text.push_back(static_cast<char>(next.code));
          ++characters;
          end = ++at;
          continue;
        }
        // Looks over at most three blanks for the next character. With end at 5 and blanks at 5, 6
        // and 7, a character at 8 joins the run; a fourth blank at 8 ends it.
        int gap = at;
        while (gap < text.columns && gap - end < kLongestGap &&
               line[gap].kind == CellText::Kind::Blank && line[gap].bg == run.bg) {
          ++gap;
        }
        if (gap == at || gap >= text.columns || line[gap].kind != CellText::Kind::Character ||
            line[gap].fg != run.fg || line[gap].bg != run.bg) {
          break;
        }
        at = gap;
      }
      if (characters >= 2) {
        one_background(run.bg);
        text.runs.push_back(std::move(run));
      } else {
        // A single character is no run, so its cell counts as something other than text.
        only_text = false;
      }
      // end is past the last character but not past blanks after it, so the outer loop still
      // checks those against the background. It is at least column + 1, as the first cell matches
      // its own colours.
      column = end;
    }
  }
  // A wholly blank page has no runs and so is not only text.
  text.only_text = only_text && !text.runs.empty();
  text.background = background.value_or(0);
  return text;
}

}  // namespace kelmori

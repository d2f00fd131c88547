// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "runtime/font.h"

namespace kelmori {
namespace {

constexpr int kHeights[] = {8, 16};

std::span<const std::uint8_t> Glyph(int height, int byte) {
  if (height == 8) return font_8x8[byte];
  return font_8x16[byte];
}

bool Pixel(std::span<const std::uint8_t> glyph, int row, int column) {
  return (glyph[row] >> (7 - column)) & 1;
}

bool Blank(std::span<const std::uint8_t> glyph) {
  return std::all_of(glyph.begin(), glyph.end(), [](std::uint8_t row) { return row == 0; });
}

// The rows in which a column has pixels, as a bit mask.
std::uint32_t Column(std::span<const std::uint8_t> glyph, int column) {
  std::uint32_t mask = 0;
  for (int row = 0; row < static_cast<int>(glyph.size()); ++row) {
    if (Pixel(glyph, row, column)) mask |= 1u << row;
  }
  return mask;
}

TEST(Font, OnlyNulSpaceAndNoBreakSpaceAreBlank) {
  for (int height : kHeights) {
    for (int byte = 0; byte < 256; ++byte) {
      bool blank = byte == 0x00 || byte == 0x20 || byte == 0xFF;
      EXPECT_EQ(Blank(Glyph(height, byte)), blank) << "8x" << height << " byte " << byte;
    }
  }
}

TEST(Font, BlockElementsFillTheirPartOfTheCell) {
  struct Case {
    int byte;
    std::uint8_t upper, lower;  // rows above and below the split
    int split_8x16;             // first lower row in the 8x16 cell; the 8x8 one splits at 4
  };
  const Case cases[] = {
      {0xDB, 0xFF, 0xFF, 8},  // █
      {0xDC, 0x00, 0xFF, 8},  // ▄
      {0xDF, 0xFF, 0x00, 7},  // ▀, one row short as in the VGA font
      {0xDD, 0xF0, 0xF0, 8},  // ▌
      {0xDE, 0x0F, 0x0F, 8},  // ▐
  };
  for (int height : kHeights) {
    for (const Case& c : cases) {
      auto glyph = Glyph(height, c.byte);
      int split = height == 8 ? 4 : c.split_8x16;
      for (int row = 0; row < height; ++row) {
        EXPECT_EQ(glyph[row], row < split ? c.upper : c.lower)
            << "8x" << height << " byte " << c.byte << " row " << row;
      }
    }
  }
}

TEST(Font, NordicLettersHaveTheirOwnGlyphs) {
  // A, O, o, a, å, Å, æ, Æ, ø, Ø, ¤: code page 865 differs from 437 at ø, Ø and ¤.
  const int bytes[] = {'A', 'O', 'o', 'a', 0x86, 0x8F, 0x91, 0x92, 0x9B, 0x9D, 0xAF};
  for (int height : kHeights) {
    for (int a : bytes) {
      for (int b : bytes) {
        if (a >= b) continue;
        auto ga = Glyph(height, a), gb = Glyph(height, b);
        EXPECT_FALSE(std::equal(ga.begin(), ga.end(), gb.begin()))
            << "8x" << height << " bytes " << a << " and " << b << " look the same";
      }
    }
  }
}

TEST(Font, SlashedLettersCrossTheCounter) {
  struct Case {
    int slashed, plain;
  };
  const Case cases[] = {{0x9B, 'o'}, {0x9D, 'O'}};  // ø, Ø
  for (int height : kHeights) {
    for (const Case& c : cases) {
      auto slashed = Glyph(height, c.slashed), plain = Glyph(height, c.plain);
      bool crossed = false;
      for (int row = 0; row < height; ++row) {
        for (int column = 1; column < 7; ++column) {
          bool left = false, right = false;
          for (int x = 0; x < column; ++x) left |= Pixel(plain, row, x);
          for (int x = column + 1; x < 8; ++x) right |= Pixel(plain, row, x);
          crossed |= left && right && !Pixel(plain, row, column) && Pixel(slashed, row, column);
        }
      }
      EXPECT_TRUE(crossed) << "8x" << height << " byte " << c.slashed;
    }
  }
}

TEST(Font, BoxDrawingLinesJoinAcrossCells) {
  // Lines leaving a cell through an edge: up, down, left, right; 0 none, 1 single, 2 double.
  struct Case {
    int byte;
    const char* lines;
  };
  const Case cases[] = {
      {0xB3, "1100"}, {0xB4, "1110"}, {0xB5, "1120"}, {0xB6, "2210"}, {0xB7, "0210"},
      {0xB8, "0120"}, {0xB9, "2220"}, {0xBA, "2200"}, {0xBB, "0220"}, {0xBC, "2020"},
      {0xBD, "2010"}, {0xBE, "1020"}, {0xBF, "0110"}, {0xC0, "1001"}, {0xC1, "1011"},
      {0xC2, "0111"}, {0xC3, "1101"}, {0xC4, "0011"}, {0xC5, "1111"}, {0xC6, "1102"},
      {0xC7, "2201"}, {0xC8, "2002"}, {0xC9, "0202"}, {0xCA, "2022"}, {0xCB, "0222"},
      {0xCC, "2202"}, {0xCD, "0022"}, {0xCE, "2222"}, {0xCF, "1022"}, {0xD0, "2011"},
      {0xD1, "0122"}, {0xD2, "0211"}, {0xD3, "2001"}, {0xD4, "1002"}, {0xD5, "0102"},
      {0xD6, "0201"}, {0xD7, "2211"}, {0xD8, "1122"}, {0xD9, "1010"}, {0xDA, "0101"},
  };
  for (int height : kHeights) {
    // Where single and double lines cross a cell edge, taken from │ ║ and ─ ═.
    const std::uint32_t vertical[] = {0, Glyph(height, 0xB3)[0], Glyph(height, 0xBA)[0]};
    const std::uint32_t horizontal[] = {0, Column(Glyph(height, 0xC4), 0),
                                        Column(Glyph(height, 0xCD), 0)};
    ASSERT_NE(vertical[1], vertical[2]);
    ASSERT_NE(horizontal[1], horizontal[2]);
    for (const Case& c : cases) {
      auto glyph = Glyph(height, c.byte);
      const std::string lines = c.lines;
      SCOPED_TRACE("8x" + std::to_string(height) + " byte " + std::to_string(c.byte));
      EXPECT_EQ(glyph[0], vertical[lines[0] - '0']) << "top edge";
      EXPECT_EQ(glyph[height - 1], vertical[lines[1] - '0']) << "bottom edge";
      EXPECT_EQ(Column(glyph, 0), horizontal[lines[2] - '0']) << "left edge";
      EXPECT_EQ(Column(glyph, 7), horizontal[lines[3] - '0']) << "right edge";
    }
  }
}

TEST(Font, LineGlyphsHaveTheSameShapeInBothSizes) {
  // ─ and ═ are full rows, │ and ║ the same columns in every row.
  struct Case {
    int byte;
    int full_rows;  // rows that are 0xFF; all others empty
    int columns;    // distinct runs of set columns in every row; 0 for horizontal lines
  };
  const Case cases[] = {{0xC4, 1, 0}, {0xCD, 2, 0}, {0xB3, 0, 1}, {0xBA, 0, 2}};
  for (int height : kHeights) {
    for (const Case& c : cases) {
      auto glyph = Glyph(height, c.byte);
      SCOPED_TRACE("8x" + std::to_string(height) + " byte " + std::to_string(c.byte));
      if (c.columns == 0) {
        int full = 0;
        for (std::uint8_t row : glyph) {
          EXPECT_TRUE(row == 0x00 || row == 0xFF);
          full += row == 0xFF;
        }
        EXPECT_EQ(full, c.full_rows);
      } else {
        std::vector<std::uint8_t> rows(glyph.begin(), glyph.end());
        EXPECT_EQ(std::count(rows.begin(), rows.end(), rows[0]), height);
        int runs = 0;
        for (int column = 0; column < 8; ++column) {
          runs += Pixel(glyph, 0, column) && (column == 0 || !Pixel(glyph, 0, column - 1));
        }
        EXPECT_EQ(runs, c.columns);
      }
    }
  }
}

}  // namespace
}  // namespace kelmori

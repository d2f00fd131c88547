// SPDX-License-Identifier: MIT
#include "runtime/display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "runtime/program_end.h"

namespace kelmori {
namespace {

// A display in mode 7 working on page 1 and showing page 0, as the title leaves it.
class DisplayTest : public ::testing::Test {
 protected:
  void SetUp() override { display.select_screen_mode(7, 1, 0); }

  std::uint8_t at(int x, int y) const { return display.pixel(display.work_page(), x, y); }
  int count(int colour) const {
    int n = 0;
    for (int y = 0; y < display.mode().height; ++y) {
      for (int x = 0; x < display.mode().width; ++x) n += at(x, y) == colour;
    }
    return n;
  }

  Display display;
};

TEST(DisplayModes, StartsInABlankTextModeAndRejectsWhatItCannotProvide) {
  Display display;
  EXPECT_EQ(display.mode().number, 0);
  EXPECT_EQ(display.shown().pixels[0], 0);
  EXPECT_THROW(display.select_screen_mode(3), RuntimeError);
  EXPECT_THROW(display.select_screen_mode(7, 8, 0), RuntimeError);
  EXPECT_THROW(display.select_screen_mode(12, 0, 1), RuntimeError);
  EXPECT_THROW(display.select_screen_mode(7, -1, 0), RuntimeError);
  EXPECT_NO_THROW(display.select_screen_mode(7, 7, 7));
  EXPECT_THROW(display.page_copy(0, 8), RuntimeError);
  try {
    display.select_screen_mode(9);
    ADD_FAILURE() << "mode 9 was accepted";
  } catch (const RuntimeError& error) {
    EXPECT_STREQ(error.what(), "Illegal function call");
  }
}

TEST_F(DisplayTest, SelectingTheSameModeSwitchesPagesOnlyAndClearsNothing) {
  display.filled_box(0, 0, 319, 199, 4);  // page 1
  display.set_text_cursor(5, 7);
  display.select_screen_mode(7, 0, 1);
  EXPECT_EQ(display.work_page(), 0);
  EXPECT_EQ(display.shown_page(), 1);
  EXPECT_EQ(display.pixel(1, 100, 100), 4);
  EXPECT_EQ(display.cursor_row(), 5);
  EXPECT_EQ(display.cursor_column(), 7);
  display.select_screen_mode(7, 0, 1);  // same mode, same pages: nothing
  EXPECT_EQ(display.pixel(1, 100, 100), 4);
}

TEST_F(DisplayTest, ANewModeBlanksEveryPageAndHomesTheCursorWithPagesDefaultingToZero) {
  display.filled_box(0, 0, 319, 199, 4);
  display.set_text_cursor(5, 7);
  display.select_screen_mode(12);
  EXPECT_EQ(display.mode().width, 640);
  EXPECT_EQ(display.mode().height, 480);
  EXPECT_EQ(display.work_page(), 0);
  EXPECT_EQ(display.shown_page(), 0);
  EXPECT_EQ(display.cursor_row(), 1);
  EXPECT_EQ(display.cursor_column(), 1);
  for (int i = 0; i < 640 * 480; ++i) ASSERT_EQ(display.shown().pixels[i], 0);
}

TEST_F(DisplayTest, ClearScreenBlanksTheWorkPageOnlyAndHomesTheCursor) {
  display.filled_box(0, 0, 320, 200, 3);
  display.page_copy(1, 0);
  display.set_text_cursor(4, 4);
  display.clear_screen();
  EXPECT_EQ(count(0), 320 * 200);
  EXPECT_EQ(display.pixel(0, 10, 10), 3);
  EXPECT_EQ(display.cursor_row(), 1);
  EXPECT_EQ(display.cursor_column(), 1);
}

TEST_F(DisplayTest, FilledBoxIncludesBothCornersAndClampsThemToTheScreen) {
  struct Case {
    int x1, y1, x2, y2;
    int pixels;
  };
  const Case cases[] = {
      {0, 0, 320, 200, 320 * 200},  // one beyond the last column and row: the whole screen
      {10, 10, 12, 11, 3 * 2},      // both corners included
      {12, 11, 10, 10, 3 * 2},      // corners in either order
      {-5, -5, 0, 0, 1},            // negative corners count as the first row and column
      {319, 199, 1000, 1000, 1},
      {0, 9, 320, 200, 320 * 191},  // the cube's clear below its caption
  };
  for (const Case& c : cases) {
    display.clear_screen();
    display.filled_box(c.x1, c.y1, c.x2, c.y2, 5);
    EXPECT_EQ(count(5), c.pixels) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
  }
}

TEST_F(DisplayTest, ColourNumbersUseTheirLowByteAndAbove15DrawAs15) {
  const std::pair<int, int> cases[] = {{0, 0},    {9, 9},   {15, 15},     {16, 15},
                                       {255, 15}, {256, 0}, {256 + 7, 7}, {-1, 15}};
  for (const auto& [colour, drawn] : cases) {
    display.filled_box(0, 0, 0, 0, colour);
    EXPECT_EQ(at(0, 0), drawn) << colour;
  }
}

TEST_F(DisplayTest, ClippedLinesDrawExactlyTheOnScreenPixelsOfTheWholeLine) {
  // Reference: the same line drawn unclipped, shifted into the middle of a 640x480 page.
  constexpr int kShiftX = 160, kShiftY = 140;
  const int cases[][4] = {
      {-40, 50, 100, 80},     {100, 80, -40, 50},  {300, -20, 350, 150},  {10, 190, 60, 260},
      {160, 100, 160, 300},   {-30, -30, 50, 330}, {319, 0, 0, 199},      {5, 5, 5, 5},
      {-150, 20, 470, 20},    {-5, -1, 400, 3},    {200, -130, 210, 330}, {-100, 300, 400, -100},
      {470, 330, -150, -130}, {0, 0, 319, 199},
  };
  for (const auto& c : cases) {
    display.clear_screen();
    display.line(c[0], c[1], c[2], c[3], 15);
    Display reference;
    reference.select_screen_mode(12);
    reference.line(c[0] + kShiftX, c[1] + kShiftY, c[2] + kShiftX, c[3] + kShiftY, 15);
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) {
        ASSERT_EQ(at(x, y), reference.pixel(0, x + kShiftX, y + kShiftY))
            << c[0] << "," << c[1] << " to " << c[2] << "," << c[3] << " at " << x << "," << y;
      }
    }
  }
  display.clear_screen();
  display.line(3, 4, 40, 17);
  EXPECT_EQ(at(3, 4), 15);
  EXPECT_EQ(at(40, 17), 15);
  EXPECT_EQ(count(15), 38);  // one pixel per column of an x-major line
}

// Pixel i of a line (0 to steps along its major axis) lies i·minor/steps along the minor
// axis, rounded to nearest with halves away from the start: the walk, however it is split and
// clipped, paints exactly these pixels.
TEST_F(DisplayTest, LinesPaintExactlyTheirRoundedPixelsAtEveryLengthAndSlope) {
  std::mt19937 random(11);
  std::uniform_int_distribution<int> x_at(-60, 380), y_at(-60, 260), length(0, 120);
  for (int n = 0; n < 3000; ++n) {
    // Half the lines short ones from a point on the screen, half anywhere.
    int x1 = x_at(random), y1 = y_at(random), x2 = x_at(random), y2 = y_at(random);
    if (n % 2 == 0) {
      x1 = std::clamp(x1, 0, 319), y1 = std::clamp(y1, 0, 199);
      x2 = x1 + length(random) - 60, y2 = y1 + length(random) - 60;
    }
    std::vector<std::uint8_t> expected(320 * 200, 0);
    const int dx = x2 - x1, dy = y2 - y1;
    const int steps = std::max(std::abs(dx), std::abs(dy));
    for (int i = 0; i <= steps; ++i) {
      const auto along = [&](int delta) {
        if (steps == 0) return 0;
        const int offset = (2 * i * std::abs(delta) + steps) / (2 * steps);
        return delta < 0 ? -offset : offset;
      };
      const int x = x1 + along(dx), y = y1 + along(dy);
      if (x >= 0 && x < 320 && y >= 0 && y < 200) expected[y * 320 + x] = 15;
    }
    display.clear_screen();
    display.line(x1, y1, x2, y2, 15);
    const std::uint8_t* page = std::as_const(display).page_data(display.work_page());
    ASSERT_EQ(std::vector<std::uint8_t>(page, page + 320 * 200), expected)
        << x1 << "," << y1 << " to " << x2 << "," << y2;
  }
}

TEST_F(DisplayTest, LinesEntirelyOffTheScreenDrawNothingAndNothingWraps) {
  const int cases[][4] = {{-10, -10, -1, -50},
                          {320, 0, 400, 199},
                          {0, 200, 319, 260},
                          {-50, 100, -1, 100},
                          {330, 10, 330, 20}};
  for (const auto& c : cases) {
    display.clear_screen();
    display.line(c[0], c[1], c[2], c[3], 15);
    EXPECT_EQ(count(15), 0) << c[0] << "," << c[1];
  }
  // A line along the bottom edge past the right border does not wrap to the next row.
  display.clear_screen();
  display.line(300, 199, 400, 199, 15);
  EXPECT_EQ(count(15), 20);
}

TEST_F(DisplayTest, FloodFillStopsAtTheBorderColourAndTheScreenEdge) {
  display.filled_box(0, 0, 320, 200, 2);
  // A closed square outline in colour 15 with a gap-free border.
  display.line(100, 50, 200, 50);
  display.line(200, 50, 200, 150);
  display.line(200, 150, 100, 150);
  display.line(100, 150, 100, 50);
  display.flood_fill(150, 100);
  EXPECT_EQ(count(15), 101 * 101);
  EXPECT_EQ(at(99, 100), 2);

  // Paint differing from the border: pixels already of the paint colour are crossed too,
  // and the fill ends at the screen edge.
  display.filled_box(0, 0, 320, 200, 1);
  display.line(0, 100, 319, 100, 4);
  display.filled_box(10, 10, 20, 20, 9);
  display.flood_fill(5, 5, 9, 4);
  EXPECT_EQ(count(9), 320 * 100);
  EXPECT_EQ(at(5, 150), 1);
}

TEST_F(DisplayTest, FloodFillFromTheBorderOrOffTheScreenChangesNothing) {
  display.filled_box(0, 0, 320, 200, 2);
  display.line(0, 0, 319, 199);
  display.flood_fill(0, 0);
  display.flood_fill(-1, 10);
  display.flood_fill(320, 10);
  display.flood_fill(10, 200, 15, 3);
  EXPECT_EQ(count(15), 320);
}

TEST(DisplayFloodFill, RunsOutOfMemoryWhenItsSpanStackWouldOverflow) {
  Display display(8);
  display.select_screen_mode(7, 1, 0);
  // Vertical stripes every other column: the first row's span pushes a seed per stripe.
  for (int x = 1; x < 320; x += 2) display.line(x, 1, x, 199, 15);
  try {
    display.flood_fill(0, 0);
    FAIL() << "no error";
  } catch (const RuntimeError& error) {
    EXPECT_STREQ(error.what(), "Out of memory");
  }
}

TEST_F(DisplayTest, PageCopyReplacesTheDestinationAndTheSamePageIsNothing) {
  display.filled_box(0, 0, 320, 200, 6);
  display.page_copy(1, 0);
  EXPECT_EQ(display.pixel(0, 319, 199), 6);
  display.page_copy(1, 1);
  EXPECT_EQ(display.pixel(1, 0, 0), 6);
}

// Text: the cursor position and which cells are painted.
class PrintTest : public DisplayTest {
 protected:
  // True when the cell has any pixel of colour 15 (a glyph), on the work page.
  bool inked(int row, int column) const {
    const int h = display.mode().cell_height;
    for (int y = (row - 1) * h; y < row * h; ++y) {
      for (int x = (column - 1) * 8; x < column * 8; ++x) {
        if (at(x, y) == 15) return true;
      }
    }
    return false;
  }
  void expect_cursor(int row, int column) const {
    EXPECT_EQ(display.cursor_row(), row);
    EXPECT_EQ(display.cursor_column(), column);
  }
};

TEST_F(PrintTest, ACharacterRepaintsItsWholeCell) {
  display.filled_box(0, 0, 320, 200, 2);
  display.set_text_cursor(10, 10);
  display.print_line(" ", false);
  for (int y = 72; y < 80; ++y) {
    for (int x = 72; x < 80; ++x) EXPECT_EQ(at(x, y), 0);
  }
  EXPECT_EQ(at(71, 72), 2);
  EXPECT_EQ(at(80, 72), 2);
}

TEST_F(PrintTest, ATextEndingInTheLastColumnMovesToTheNextRowOnce) {
  display.set_text_cursor(10, 10);
  display.print_line(std::string(31, 'x'), false);
  expect_cursor(10, 40);
  EXPECT_TRUE(inked(10, 40));
  display.print_line("", true);
  expect_cursor(11, 1);
}

TEST_F(PrintTest, ATextThatDoesNotFitStartsOnANewLineUnlessInColumnOne) {
  display.set_text_cursor(3, 35);
  display.print_line("abcdefgh", true);  // 8 characters, 6 left: new line first
  EXPECT_FALSE(inked(3, 35));
  EXPECT_TRUE(inked(4, 1));
  expect_cursor(5, 1);

  display.set_text_cursor(7, 1);
  display.print_line(std::string(45, 'y'), false);  // longer than a row: wraps from column 1
  EXPECT_TRUE(inked(7, 1));
  EXPECT_TRUE(inked(7, 40));
  EXPECT_TRUE(inked(8, 5));
  EXPECT_FALSE(inked(8, 6));
  expect_cursor(8, 6);
}

TEST_F(PrintTest, ANewLineFromTheLastWindowRowScrollsTheWindowUp) {
  display.set_text_cursor(25, 3);  // row 25 lies outside the window and never moves
  display.print_line("z", false);
  display.set_text_cursor(23, 1);
  display.print_line("a", true);
  expect_cursor(24, 1);
  EXPECT_TRUE(inked(23, 1));
  display.print_line("b", true);  // the new line from row 24 scrolls
  expect_cursor(24, 1);
  EXPECT_TRUE(inked(22, 1));   // "a"
  EXPECT_TRUE(inked(23, 1));   // "b"
  EXPECT_FALSE(inked(24, 1));  // the new row is blank
  EXPECT_FALSE(inked(1, 1));
  EXPECT_TRUE(inked(25, 3));
}

TEST_F(PrintTest, ModeTwelveHasEightyColumnsOfSixteenPixelCells) {
  display.select_screen_mode(12);
  display.print_line(std::string(80, 'w'), false);
  expect_cursor(1, 80);
  display.print_line("", true);
  expect_cursor(2, 1);
  EXPECT_TRUE(inked(1, 80));
  EXPECT_EQ(display.mode().cell_height, 16);
  EXPECT_THROW(display.set_text_cursor(31, 1), RuntimeError);
  EXPECT_THROW(display.set_text_cursor(1, 81), RuntimeError);
  EXPECT_NO_THROW(display.set_text_cursor(30, 80));
}

TEST_F(PrintTest, TheBreakMessageGoesOnThePageOnView) {
  display.print_line_on_shown_page("*Break*", true);
  EXPECT_FALSE(inked(1, 1));
  bool shown_ink = false;
  for (int x = 0; x < 8; ++x) shown_ink |= display.pixel(0, x, 3) == 15;
  EXPECT_TRUE(shown_ink);
}

}  // namespace
}  // namespace kelmori

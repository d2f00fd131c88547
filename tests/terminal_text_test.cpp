// SPDX-License-Identifier: MIT
// The demo's text read off its pages and placed on the terminal's cells: the golden frames'
// titles, caption and greetings, the code page's letters, and where runs go at each size.
#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/terminal/code_page_865.h"
#include "host/terminal/page_text.h"
#include "host/terminal/symbol_screen.h"
#include "host/terminal/text_layout.h"
#include "runtime/font.h"
#include "runtime/palette.h"

namespace kelmori {
namespace {

namespace fs = std::filesystem;

struct Page {
  int width = 0, height = 0;
  std::vector<std::uint8_t> pixels;
  FrameView view() const { return {width, height, pixels.data(), height == 200 ? 7 : 12, 1, 1}; }
};

Page golden(const std::string& name) {
  const fs::path path = fs::path(KELMORI_SOURCE_DIR) / "tests" / "golden" / (name + ".png");
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  Page page;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return page;
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return page;
  page.width = static_cast<int>(image.width);
  page.height = static_cast<int>(image.height);
  for (std::size_t i = 0; i < rgb.size(); i += 3) {
    int index = 0;
    while (index < 15 && kPalette[index] != Rgb{rgb[i], rgb[i + 1], rgb[i + 2]}) ++index;
    page.pixels.push_back(static_cast<std::uint8_t>(index));
  }
  return page;
}

TEST(PageText, ReadsTheTitleTheCaptionAndTheGreetingsAndNothingInTheScenes) {
  struct Case {
    const char* frame;
    std::vector<TextRun> runs;
    bool only_text;
  };
  const Case cases[] = {
      {"title-4.5s", {{9, 9, "Vi fra Kelmori Utd. pr\x91senterer", 15, 0}}, false},
      {"cube-47s", {{0, 0, "Rigtige m\x91nd laver selv deres 3d-motor", 15, 0}}, false},
      {"blob-12s", {}, false},
      {"star-30s", {}, false},
      {"closing-65s",
       {{0, 0, "und jetzt - tanzen zur Musik!!", 15, 0},
        {1, 0, "Greets: Halvgar og hans \x91t", 15, 0},
        {2, 0, "Pelko, Vu, Dreb, Sajk, Fim, Rundel, Trel0vik, Dobbergrum, Ulvo", 15, 0},
        {3, 0, "Vrangsoft (KU rulez!!)", 15, 0},
        {4, 0, "...", 15, 0}},
       true},
  };
  for (const Case& c : cases) {
    const Page page = golden(c.frame);
    ASSERT_FALSE(page.pixels.empty()) << c.frame;
    const PageText text = find_text(page.view());
    EXPECT_EQ(text.runs, c.runs) << c.frame;
    EXPECT_EQ(text.only_text, c.only_text) << c.frame;
    EXPECT_EQ(text.cell_height, page.height == 200 ? 8 : 16) << c.frame;
  }
}

TEST(PageText, TakesNoLoneCharacterNorAGlyphInOtherColoursThanItsNeighbours) {
  // A 320x200 page of green with text printed cell by cell.
  std::vector<std::uint8_t> pixels(320 * 200, 2);
  const auto print = [&](int row, int column, const std::string& text, int fg, int bg) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      for (int y = 0; y < 8; ++y) {
        const std::uint8_t bits = font_8x8[static_cast<std::uint8_t>(text[i])][y];
        for (int x = 0; x < 8; ++x) {
          pixels[(row * 8 + y) * 320 + (column + static_cast<int>(i)) * 8 + x] =
              static_cast<std::uint8_t>(bits & (0x80 >> x) ? fg : bg);
        }
      }
    }
  };
  print(1, 1, "x", 15, 0);             // one character alone
  print(3, 1, "ab", 15, 0);            // two
  print(3, 3, "cd", 14, 0);            // and two more beside them in another colour
  print(5, 1, "e  f", 15, 0);          // a gap of two blanks in the run's background
  print(7, 1, "g    h", 15, 0);        // a gap too long: two runs of one each
  print(9, 1, "\xc4\xc4\xc4", 15, 0);  // box drawing is not text
  const PageText text = find_text({320, 200, pixels.data(), 7, 5, 6});
  const std::vector<TextRun> expected = {
      {3, 1, "ab", 15, 0}, {3, 3, "cd", 14, 0}, {5, 1, "e  f", 15, 0}};
  EXPECT_EQ(text.runs, expected);
  EXPECT_FALSE(text.only_text);
}

TEST(CodePage865, TheNordicLettersInUnicodeAndAsciiAndNoGraphicSymbols) {
  struct Case {
    std::uint8_t byte;
    char32_t unicode;
    const char* ascii;
  };
  const Case cases[] = {
      {'A', U'A', "A"},   {0x91, U'æ', "ae"}, {0x92, U'Æ', "AE"}, {0x9B, U'ø', "oe"},
      {0x9D, U'Ø', "OE"}, {0x86, U'å', "aa"}, {0x8F, U'Å', "AA"}, {0x81, U'ü', "ue"},
      {0x82, U'é', "e"},  {0xE1, U'ß', "ss"}, {0xC4, 0, ""},      {0xDB, 0, ""},
      {0x01, 0, ""},      {0x7F, 0, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(unicode_of(c.byte), c.unicode) << std::hex << int{c.byte};
    EXPECT_EQ(ascii_of(c.byte), c.ascii) << std::hex << int{c.byte};
    EXPECT_EQ(is_text_character(c.byte), c.unicode != 0) << std::hex << int{c.byte};
  }
  // ASCII where the long forms fit, else a letter each.
  EXPECT_EQ(terminal_characters("pr\x91sent", TerminalGraphics::Characters::Ascii, 8), U"praesent");
  EXPECT_EQ(terminal_characters("pr\x91sent", TerminalGraphics::Characters::Ascii, 7), U"prasent");
  EXPECT_EQ(terminal_characters("pr\x91sent", TerminalGraphics::Characters::Unicode, 0),
            U"præsent");
}

TEST(TextLayout, RunsGoWhereThePictureGivesThemAColumnACharacterAndAsTextAnywayWhereNot) {
  const PageText title = find_text(golden("title-4.5s").view());
  const PageText cube = find_text(golden("cube-47s").view());
  struct Case {
    const char* name;
    const PageText& text;
    CellRect picture;
    int columns;
    std::vector<std::pair<int, int>> places;  // each line's first cell on the terminal
  };
  const Case cases[] = {
      // The title's 31 characters from page column 9 of 40: in an 80x24 terminal's 61x23
      // picture from cell 22 of row 8, where it stands.
      {"title at 80x24", title, {9, 0, 61, 23}, 80, {{22, 8}}},
      {"title at 100x40", title, {0, 1, 99, 37}, 100, {{22, 15}}},
      // In 40x12 the 29 columns of the picture give it 23: centred on them, past the
      // picture's left side; in 20x6 wrapped onto two rows.
      {"title at 40x12", title, {5, 0, 29, 11}, 40, {{7, 4}}},
      {"title at 20x6", title, {3, 0, 13, 5}, 20, {{1, 1}, {5, 2}}},
      // The caption's 38 from the page's top left: the terminal's whole width.
      {"caption at 40x12", cube, {5, 0, 29, 11}, 40, {{0, 0}}},
      {"caption at 80x24", cube, {9, 0, 61, 23}, 80, {{9, 0}}},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<int, int>> places;
    for (const PlacedRun& line :
         place_in_picture(c.text, c.picture, c.columns, TerminalGraphics::Characters::Unicode)) {
      places.emplace_back(line.x, line.y);
    }
    EXPECT_EQ(places, c.places) << c.name;
  }
  EXPECT_EQ(wrap(U"Vi fra Kelmori Utd. pr\u00e6senterer", 20),
            (std::vector<std::u32string>{U"Vi fra Kelmori Utd.", U"pr\u00e6senterer"}));
  EXPECT_EQ(wrap(U"  abcdefghij", 4), (std::vector<std::u32string>{U"abcd", U"efgh", U"ij"}));
}

TEST(TextLayout, TheClosingScreenOnTheTerminalsGridCentredOrWrapped) {
  const PageText closing = find_text(golden("closing-65s").view());
  struct Case {
    const char* name;
    int columns, rows;
    std::vector<std::pair<int, int>> places;
  };
  const Case cases[] = {
      // The closing screen's 80 columns: as a text screen from 80 columns, centred.
      {"80x24", 80, 24, {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}}},
      {"100x40", 100, 40, {{10, 5}, {10, 6}, {10, 7}, {10, 8}, {10, 9}}},
      {"80x4", 80, 4, {}},
      // Narrower: every line fits where it begins in 79 columns; in 40 the greetings' 62
      // characters take two rows, and the lines after them one row lower.
      {"79x24", 79, 24, {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}}},
      {"40x11", 40, 11, {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}}},
      // What finds no row is left out.
      {"20x3", 20, 3, {{0, 0}, {0, 1}, {0, 2}}},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<int, int>> places;
    for (const PlacedRun& line :
         place_on_grid(closing, c.columns, c.rows, TerminalGraphics::Characters::Unicode)) {
      places.emplace_back(line.x, line.y);
      EXPECT_LE(line.x + static_cast<int>(line.characters.size()), c.columns) << c.name;
    }
    EXPECT_EQ(places, c.places) << c.name;
  }
}

// The characters of row `y` of `cells`, `columns` wide, as UTF-32.
std::u32string row_text(const std::vector<Cell>& cells, int columns, int y) {
  std::u32string text;
  for (int x = 0; x < columns; ++x) text.push_back(cells[y * columns + x].symbol);
  while (!text.empty() && text.back() == U' ') text.pop_back();
  return text;
}

TEST(SymbolScreen, WritesTheClosingScreenAsTextAndTheTitleInItsPicture) {
  SymbolScreen screen({.colours = TerminalGraphics::Colours::True});
  const Page closing = golden("closing-65s");
  const SymbolScreen::Drawn text = screen.draw(closing.view(), {80, 24}, {9, 0, 61, 23});
  EXPECT_EQ(text.where, (CellRect{0, 0, 80, 23}));
  EXPECT_EQ(row_text(*text.cells, 80, 1), U"Greets: Halvgar og hans æt");
  EXPECT_EQ((*text.cells)[80 + 1], (Cell{U'r', 0xFFFFFF, 0x000000}));

  const Page title = golden("title-4.5s");
  const SymbolScreen::Drawn picture = screen.draw(title.view(), {80, 24}, {8, 0, 64, 24});
  EXPECT_EQ(picture.where, (CellRect{8, 0, 64, 24}));
  const std::u32string row = row_text(*picture.cells, 64, 9);
  EXPECT_EQ(row.substr(14, 31), U"Vi fra Kelmori Utd. præsenterer");
  // Left of the run the picture's red, the cells under its glyphs cleared to black.
  EXPECT_EQ((*picture.cells)[9 * 64 + 2], (Cell{U' ', 0xAA0000, 0xAA0000}));

  // In 40x12 the title goes past the picture's sides: the rows' whole width, margins black.
  const SymbolScreen::Drawn small = screen.draw(title.view(), {40, 12}, {5, 0, 29, 11});
  EXPECT_EQ(small.where, (CellRect{0, 0, 40, 11}));
  EXPECT_EQ(row_text(*small.cells, 40, 4).substr(7), U"Vi fra Kelmori Utd. præsenterer");
  EXPECT_EQ((*small.cells)[0], (Cell{U' ', 0x000000, 0x000000}));
  EXPECT_EQ((*small.cells)[4 * 40 + 7], (Cell{U'V', 0xFFFFFF, 0x000000}));
}

}  // namespace
}  // namespace kelmori

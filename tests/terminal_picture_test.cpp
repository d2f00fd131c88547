// SPDX-License-Identifier: MIT
// The terminal's picture in symbols against Debian's chafa command on the same frame and grid:
// how many cells show the star's one-pixel lines, and that the background stays solid.
#include <gtest/gtest.h>
#include <png.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "command_line.h"
#include "host/terminal/cell_picture.h"
#include "runtime/palette.h"

namespace kelmori {
namespace {

namespace fs = std::filesystem;

const fs::path kGolden = fs::path(KELMORI_SOURCE_DIR) / "tests" / "golden";

// The view borrows the pixels rather than copying them, so the page has to outlive each FrameView
// made from it and its vector must not be resized meanwhile.
struct Page {
  int width = 0, height = 0;
  std::vector<std::uint8_t> pixels;
  FrameView view() const { return {width, height, pixels.data(), 7, 5, 6}; }
};

// A golden frame's pixels back as palette colours.
std::optional<Page> read_page(const fs::path& path) {
  // libpng's simplified reader wants the struct zeroed and its version set before the first call,
  // which reads only the header. A missing or damaged file ends in nullopt.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return std::nullopt;
  // Set between the two reads: the header has filled in the size, and this format makes libpng
  // convert whatever the file holds to three bytes a pixel. PNG_IMAGE_SIZE depends on it, so the
  // buffer is sized afterwards.
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return std::nullopt;
  Page page{static_cast<int>(image.width), static_cast<int>(image.height), {}};
  for (std::size_t i = 0; i < rgb.size(); i += 3) {
    const Rgb colour{rgb[i], rgb[i + 1], rgb[i + 2]};
    // The search stops at 15 without comparing that entry, so a colour that matches none of the
    // first fifteen also ends as 15.
    int index = 0;
    while (index < 15 && kPalette[index] != colour) ++index;
    page.pixels.push_back(static_cast<std::uint8_t>(index));
  }
  return page;
}

std::string output_of(const std::string& command) {
  return testing::run_shell(command).output;
}

// The cells of chafa's output in true colour (0xRRGGBB, -1 where none is set), row by row.
std::vector<Cell> parse_symbols(const std::string& text) {
  std::vector<Cell> cells;
  // Colours and the inverse flag live outside the loop because they hold for all characters that
  // follow, over line ends too, until a sequence changes them.
  int fg = -1, bg = -1;
  bool inverse = false;
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\x1b' && i + 1 < text.size() && text[i + 1] == '[') {
      // A sequence runs to its final byte, 0x40 to 0x7e. One that ends in anything but 'm', such
      // as the cursor's "\x1b[?25l", is skipped whole and yields no cell.
      std::size_t end = i + 2;
      while (end < text.size() && !(text[end] >= 0x40 && text[end] <= 0x7e)) ++end;
      if (end < text.size() && text[end] == 'm') {
        std::vector<int> p;
        std::stringstream in(text.substr(i + 2, end - i - 2));
        for (std::string item; std::getline(in, item, ';');)
          p.push_back(item.empty() ? 0 : std::stoi(item));
        // "\x1b[m" has no parameters and means a reset, the same as "\x1b[0m".
        if (p.empty()) p.push_back(0);
        for (std::size_t k = 0; k < p.size(); ++k) {
          if (p[k] == 0) {
            fg = bg = -1;
            inverse = false;
          } else if (p[k] == 7) {
            inverse = true;
          } else if (p[k] == 27) {
            inverse = false;
          } else if ((p[k] == 38 || p[k] == 48) && k + 4 < p.size() && p[k + 1] == 2) {
            (p[k] == 38 ? fg : bg) = p[k + 2] << 16 | p[k + 3] << 8 | p[k + 4];
            // Steps over the mode and the three components just used. In 38;2;0;170;0, which gives
            // 0x00AA00, the zeros would otherwise be read as resets.
            k += 4;
          } else if (p[k] == 39) {
            fg = -1;
          } else if (p[k] == 49) {
            bg = -1;
          }
        }
      }
      // When no final byte was found, end is the text's size, so this moves past it and the loop
      // ends.
      i = end + 1;
      continue;
    }
    if (c == '\n' || c == '\r') {
      ++i;
      continue;
    }
    // One UTF-8 character.
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    // The first byte's low bits start the code point and each following byte adds six. For E2 96
    // 80: 0x2, then 0x96, then 0x2580, the upper half block.
    char32_t symbol = extra == 3 ? c & 0x07 : extra == 2 ? c & 0x0F : extra == 1 ? c & 0x1F : c;
    for (++i; extra > 0 && i < text.size(); --extra, ++i) {
      symbol = symbol << 6 | (static_cast<unsigned char>(text[i]) & 0x3F);
    }
    cells.push_back(inverse ? Cell{symbol, bg, fg} : Cell{symbol, fg, bg});
  }
  return cells;
}

// Whether a cell shows anything but `background`: its background, or its symbol's colour.
bool lit(const Cell& cell, std::int32_t background) {
  return cell.bg != background || (cell.symbol != U' ' && cell.fg != background);
}

int lit_cells(const std::vector<Cell>& cells, std::int32_t background) {
  int lit_count = 0;
  for (const Cell& cell : cells) lit_count += lit(cell, background);
  return lit_count;
}

// The colour counted as background in both pictures, packed like a Cell's colours.
constexpr std::int32_t kGreen = 0x00AA00;

TEST(TerminalPicture, TheStarsLinesLightAtLeastNineTenthsOfTheCellsChafaLights) {
  const fs::path star = kGolden / "star-30s.png";
  const std::optional<Page> page = read_page(star);
  ASSERT_TRUE(page);
  // The picture's grids in an 80x24 and a 40x12 terminal.
  for (const auto& [columns, rows] : {std::pair{64, 24}, std::pair{32, 12}}) {
    const std::string grid = std::to_string(columns) + "x" + std::to_string(rows);
    const std::vector<Cell> theirs =
        parse_symbols(output_of("chafa --format symbols --colors full --stretch --size " + grid +
                                " '" + star.string() + "'"));
    // A failed command leaves no cells where 64x24 needs 1536. Stopping here keeps the comparison
    // below from passing on two empty counts or failing for the wrong reason.
    ASSERT_EQ(theirs.size(), static_cast<std::size_t>(columns * rows))
        << "chafa gave no " << grid << " picture (is Debian's chafa package installed?)";
    CellPicture picture(TerminalGraphics::Colours::True);
    const std::vector<Cell>& ours = picture.draw(page->view(), columns, rows);
    const int their_lit = lit_cells(theirs, kGreen);
    const int our_lit = lit_cells(ours, kGreen);
    // Multiplied out to stay in whole numbers. If chafa lights 200 cells, ours must light at least
    // 180 here and at most 250 below.
    EXPECT_GE(our_lit * 10, their_lit * 9)
        << grid << ": ours " << our_lit << ", chafa's " << their_lit;
    // The background as solid as chafa's: no haze of lit cells around the lines.
    EXPECT_LE(our_lit * 4, their_lit * 5)
        << grid << ": ours " << our_lit << ", chafa's " << their_lit;
  }
}

}  // namespace
}  // namespace kelmori

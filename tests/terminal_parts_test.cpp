// The terminal host's parts on their own: keys from bytes, the picture's place, the cells
// drawn from a page, and what is written to show them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include <string>
#include <vector>

#include "host/terminal/cell_layout.h"
#include "host/terminal/cell_picture.h"
#include "host/terminal/key_decoder.h"
#include "host/terminal/screen_painter.h"
#include "host/terminal/terminal_keys.h"
#include "host/terminal/terminal_writer.h"
#include "runtime/palette.h"

namespace kelmori {
namespace {

using Name = TerminalKey::Name;

std::vector<TerminalKey> decode(const std::vector<std::string>& reads, bool flush = true) {
  KeyDecoder decoder;
  std::vector<TerminalKey> keys;
  for (const std::string& bytes : reads) decoder.feed(bytes, keys);
  if (flush) decoder.flush(keys);
  return keys;
}

TEST(KeyDecoder, NamesTheKeysOfEscapeSequencesAndKeepsCharactersAsTyped) {
  struct Case {
    std::string bytes;
    std::vector<TerminalKey> keys;
  };
  const Case cases[] = {
      {"a\r\x03", {{Name::Character, 'a'}, {Name::Character, '\r'}, {Name::Character, 3}}},
      {"\x1b[A\x1b[B\x1b[C\x1b[D", {{Name::Up}, {Name::Down}, {Name::Right}, {Name::Left}}},
      {"\x1bOA\x1bOD", {{Name::Up}, {Name::Left}}},  // application cursor keys
      {"\x1b[5~\x1b[6~", {{Name::PageUp}, {Name::PageDown}}},
      {"\x1b[H\x1b[1~\x1b[7~\x1bOH", {{Name::Home}, {Name::Home}, {Name::Home}, {Name::Home}}},
      {"\x1b[F\x1b[4~", {{Name::End}, {Name::End}}},
      {"\x1b[1;5A", {{Name::Up}}},  // with Ctrl
      {"\x1bOP\x1b[15~\x1b[24~", {{Name::Function, 1}, {Name::Function, 5}, {Name::Function, 12}}},
      {"\x1bx", {{Name::Character, 'x'}}},  // Alt+x
      {"\x1b[I\x1b[<0;3;4M", {}},           // focus and mouse reports are no keys
      {"\x1b\x1b", {{Name::Escape}, {Name::Escape}}},
  };
  for (const Case& c : cases) EXPECT_EQ(decode({c.bytes}), c.keys) << c.bytes.substr(1);
}

TEST(KeyDecoder, AnEscIsLoneOnlyWhenNothingFollowsIt) {
  // A sequence split over reads is still one key.
  EXPECT_EQ(decode({"\x1b", "[", "5~"}, false), (std::vector<TerminalKey>{{Name::PageUp}}));
  KeyDecoder decoder;
  std::vector<TerminalKey> keys;
  decoder.feed("\x1b", keys);
  EXPECT_TRUE(keys.empty());
  EXPECT_TRUE(decoder.pending());
  decoder.flush(keys);
  EXPECT_EQ(keys, (std::vector<TerminalKey>{{Name::Escape}}));
  // A sequence cut off is dropped, not taken for an Esc and characters.
  EXPECT_TRUE(decode({"\x1b[1;"}).empty());
}

TEST(CellLayout, TheLargestCentred4To3AreaForTheCellsShape) {
  struct Case {
    TerminalSize size;
    CellRect area;
  };
  const Case cases[] = {
      {{100, 40}, {0, 1, 99, 37}},               // width-bound, cells 1:2
      {{80, 24}, {8, 0, 64, 24}},                // height-bound
      {{200, 60}, {20, 0, 160, 60}},             // height-bound
      {{100, 40, 1000, 800}, {0, 1, 99, 37}},    // reported 10x20 cells, the same shape
      {{100, 40, 1000, 1000}, {0, 5, 100, 30}},  // reported 10x25 cells: taller
      {{3, 1}, {0, 0, 3, 1}},                    // never empty
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fit_picture(c.size), c.area) << c.size.columns << "x" << c.size.rows;
  }
}

// A 320x200 page of one colour with a white 4x4 dot at (x, y).
std::vector<std::uint8_t> page_with_dot(int background, int x, int y) {
  std::vector<std::uint8_t> page(320 * 200, static_cast<std::uint8_t>(background));
  for (int dy = 0; dy < 4; ++dy) {
    for (int dx = 0; dx < 4; ++dx) page[(y + dy) * 320 + x + dx] = 15;
  }
  return page;
}

FrameView view_of(const std::vector<std::uint8_t>& page) {
  return FrameView{320, 200, page.data(), 7, 5, 6};
}

std::int32_t rgb(int colour) {
  const Rgb c = kPalette[colour];
  return c.r << 16 | c.g << 8 | c.b;
}

TEST(CellPicture, KeepsFlatAreasExactShowsASmallDotAndRedrawsOnlyWhatChanged) {
  CellPicture picture(TerminalGraphics::Colours::True);
  const auto first = page_with_dot(4, 100, 100);
  const std::vector<Cell> before = picture.draw(view_of(first), 99, 37);
  // The red background exactly red; the cells the dot covers lighter, by area.
  int dot_cells = 0;
  for (std::size_t i = 0; i < before.size(); ++i) {
    const Cell& cell = before[i];
    const int x = static_cast<int>(i % 99), y = static_cast<int>(i / 99);
    // The dot's pixels are x 100-103, y 100-103: cells 30 to 32 across, 18 and 19 down.
    const bool near_dot = x >= 30 && x <= 32 && y >= 18 && y <= 19;
    if (!near_dot) {
      EXPECT_EQ(cell, (Cell{U' ', rgb(4), rgb(4)})) << x << "," << y;
      continue;
    }
    const bool shows = cell.bg != rgb(4) || (cell.symbol != U' ' && cell.fg != rgb(4));
    dot_cells += shows;
    for (const std::int32_t colour : {cell.fg, cell.bg}) {
      EXPECT_GE(colour >> 16 & 255, 170) << "darker than the red it lies on";
    }
  }
  EXPECT_GE(dot_cells, 2);
  // The dot moves: the cells it left and the cells it reached change, and no others.
  const auto second = page_with_dot(4, 200, 150);
  const std::vector<Cell> after = picture.draw(view_of(second), 99, 37);
  CellPicture fresh(TerminalGraphics::Colours::True);
  EXPECT_EQ(after, fresh.draw(view_of(second), 99, 37));
  // A 4x4 dot touches at most 3x2 cells of 3.2x5.4 pixels.
  int changed = 0;
  for (std::size_t i = 0; i < after.size(); ++i) changed += after[i] != before[i];
  EXPECT_GE(changed, 4);
  EXPECT_LE(changed, 12);
}

TEST(ScreenPainter, WritesOnlyTheCellsThatChangeAndTheMessageOnTheBottomLine) {
  ScreenPainter painter(TerminalGraphics::Colours::True);
  std::vector<Cell> cells(10 * 2, Cell{U' ', 0, 0xAA0000});
  const CellRect where{0, 1, 10, 2};
  std::string out;
  painter.compose(10, 4, &cells, where, "");
  painter.paint(out);
  // The first screen clears and draws it all, the red background set once for its rows.
  EXPECT_EQ(out.rfind("\x1b[0m\x1b[2J", 0), 0u);
  EXPECT_EQ(out.find("48;2;170;0;0m"), out.rfind("48;2;170;0;0m"));

  out.clear();
  painter.compose(10, 4, &cells, where, "");
  painter.paint(out);
  EXPECT_EQ(out, "");

  cells[14] = Cell{U'▀', 0xFFFFFF, 0xAA0000};
  cells[15] = Cell{U'▀', 0xFFFFFF, 0xAA0000};
  out.clear();
  painter.compose(10, 4, &cells, where, "");
  painter.paint(out);
  EXPECT_EQ(out, "\x1b[3;5H\x1b[38;2;255;255;255;48;2;170;0;0m▀▀");

  out.clear();
  painter.compose(10, 4, &cells, where, "*Break*  Hit any key");
  painter.paint(out);
  // Cut to the line; its spaces were black already.
  EXPECT_EQ(out, "\x1b[4;1H\x1b[38;2;170;170;170;48;2;0;0;0m*Break*\x1b[4;10HH");
}

TEST(TerminalWriter, WritesEachUpdateWholeAndKeepsTheFirstError) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  {
    TerminalWriter writer(fds[1]);
    std::string update = "first";
    writer.write(update);
    EXPECT_TRUE(update.empty());
    writer.drain();
    EXPECT_TRUE(writer.idle());
    EXPECT_EQ(writer.bytes_written(), 5u);
    char got[8] = {};
    EXPECT_EQ(read(fds[0], got, sizeof got), 5);
    EXPECT_STREQ(got, "first");

    // The terminal goes away: the error is kept and nothing more is written.
    const auto previous = std::signal(SIGPIPE, SIG_IGN);
    close(fds[0]);
    update = "lost";
    writer.write(update);
    writer.drain();
    EXPECT_EQ(writer.error(), EPIPE);
    update = "after";
    writer.write(update);
    writer.drain();
    EXPECT_EQ(writer.bytes_written(), 5u);
    std::signal(SIGPIPE, previous);
  }
  close(fds[1]);
}

}  // namespace
}  // namespace kelmori

// SPDX-License-Identifier: MIT
// The terminal host's parts on their own: keys from bytes, the picture's place, the cells
// drawn from a page, and what is written to show them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <csignal>

#include <string>
#include <vector>

#include "host/terminal/cell_layout.h"
#include "host/terminal/cell_picture.h"
#include "host/terminal/key_decoder.h"
#include "host/terminal/kitty_image.h"
#include "host/terminal/screen_painter.h"
#include "host/terminal/sixel_image.h"
#include "host/terminal/terminal_writer.h"
#include "runtime/palette.h"

namespace kelmori {
namespace {

using Name = HostKey::Name;

std::vector<HostKey> decode(const std::vector<std::string>& reads, bool flush = true) {
  KeyDecoder decoder;
  std::vector<HostKey> keys;
  for (const std::string& bytes : reads) decoder.feed(bytes, keys);
  if (flush) decoder.flush(keys);
  return keys;
}

TEST(KeyDecoder, NamesTheKeysOfEscapeSequencesAndKeepsCharactersAsTyped) {
  struct Case {
    std::string bytes;
    std::vector<HostKey> keys;
  };
  const Case cases[] = {
      {"a\r\x03", {{Name::Character, 'a'}, {Name::Enter}, {Name::Character, 'c', true}}},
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
  EXPECT_EQ(decode({"\x1b", "[", "5~"}, false), (std::vector<HostKey>{{Name::PageUp}}));
  KeyDecoder decoder;
  std::vector<HostKey> keys;
  decoder.feed("\x1b", keys);
  EXPECT_TRUE(keys.empty());
  EXPECT_TRUE(decoder.pending());
  decoder.flush(keys);
  EXPECT_EQ(keys, (std::vector<HostKey>{{Name::Escape}}));
  // A sequence cut off is dropped, not taken for an Esc and characters.
  EXPECT_TRUE(decode({"\x1b[1;"}).empty());
}

TEST(KeyDecoder, TheRestOfASequenceThatComesAfterItsEscWasTakenIsDropped) {
  struct Case {
    const char* name;
    std::string late;  // what comes after the lone Esc
    bool too_late;     // after the caller has said the tail's time is over
    std::vector<HostKey> keys;
  };
  const Case cases[] = {
      {"a cursor key's rest", "[C", false, {}},
      {"in application mode", "OA", false, {}},
      {"a page key's rest, then a key", "[6~x", false, {{Name::Character, 'x'}}},
      {"a key, not a rest", "x", false, {{Name::Character, 'x'}}},
      {"the rest, when too late", "[C", true, {{Name::Character, '['}, {Name::Character, 'C'}}},
  };
  for (const Case& c : cases) {
    KeyDecoder decoder;
    std::vector<HostKey> keys;
    decoder.feed("\x1b", keys);
    decoder.flush(keys);
    EXPECT_EQ(keys, (std::vector<HostKey>{{Name::Escape}})) << c.name;
    EXPECT_TRUE(decoder.tail_may_follow()) << c.name;
    if (c.too_late) decoder.tail_over();
    keys.clear();
    // The rest may itself come split.
    for (const char byte : c.late) decoder.feed(std::string(1, byte), keys);
    decoder.flush(keys);
    EXPECT_EQ(keys, c.keys) << c.name;
  }
  // Only after a lone Esc: a '[' typed otherwise is a key.
  EXPECT_EQ(decode({"[C"}), (std::vector<HostKey>{{Name::Character, '['}, {Name::Character, 'C'}}));
}

TEST(CellLayout, TheLargestCentred4To3AreaAboveTheBottomLineForTheCellsShape) {
  struct Case {
    TerminalSize size;
    CellRect area;
  };
  const Case cases[] = {
      {{100, 40}, {0, 1, 99, 37}},               // width-bound, cells 1:2
      {{80, 24}, {9, 0, 61, 23}},                // height-bound: the rows above the bottom line
      {{200, 60}, {21, 0, 157, 59}},             // height-bound
      {{100, 40, 1000, 800}, {0, 1, 99, 37}},    // reported 10x20 cells, the same shape
      {{100, 40, 1000, 1000}, {0, 4, 100, 30}},  // reported 10x25 cells: taller
      {{80, 24, 484, 316}, {7, 0, 66, 23}},      // xterm's 6x13 cells and its border
      {{3, 1}, {0, 0, 3, 1}},                    // never empty: one row is all there is
      {{2, 2}, {0, 0, 2, 1}},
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

TEST(KittyImage, SendsThePagesOwnPixelsCompressedInChunksAsOneImage) {
  std::string base64;
  const std::uint8_t bytes[] = {'M', 'a', 'n', 'y'};
  for (std::size_t n = 0; n <= 4; ++n) append_base64(bytes, n, base64 += ' ');
  EXPECT_EQ(base64, "  TQ== TWE= TWFu TWFueQ==");
  // A page of noise, which does not compress: several chunks.
  std::vector<std::uint8_t> page(320 * 200);
  std::uint32_t state = 1;
  for (std::uint8_t& pixel : page)
    pixel = static_cast<std::uint8_t>((state = state * 1103515245 + 12345) >> 28);
  KittyImage image(7);
  std::string out;
  image.append(view_of(page), {3, 2, 40, 15}, kPalette, out);
  EXPECT_EQ(out.rfind("\x1b[3;4H\x1b_Ga=T,f=24,o=z,q=2,C=1,i=7,p=1,s=320,v=200,c=40,r=15,m=1;", 0),
            0u)
      << out.substr(0, 80);
  // The chunks' payloads, in order, are the page as RGB, compressed.
  std::string payload;
  std::size_t chunks = 0;
  for (std::size_t at = out.find("\x1b_G"); at != std::string::npos;
       at = out.find("\x1b_G", at + 1)) {
    const std::size_t data = out.find(';', at) + 1;
    const std::size_t end = out.find("\x1b\\", data);
    ASSERT_LE(end - data, 4096u);
    payload += out.substr(data, end - data);
    ++chunks;
    EXPECT_EQ(out.compare(data - 4, 4, end + 2 == out.size() ? "m=0;" : "m=1;"), 0);
  }
  EXPECT_GT(chunks, 2u);
  std::vector<std::uint8_t> compressed;
  const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::uint32_t bits = 0;
  int count = 0;
  for (const char c : payload) {
    if (c == '=') break;
    bits = bits << 6 | static_cast<std::uint32_t>(digits.find(c));
    if ((count += 6) >= 8) compressed.push_back(static_cast<std::uint8_t>(bits >> (count -= 8)));
  }
  std::vector<std::uint8_t> rgb(320 * 200 * 3);
  uLongf size = static_cast<uLongf>(rgb.size());
  ASSERT_EQ(uncompress(rgb.data(), &size, compressed.data(), static_cast<uLong>(compressed.size())),
            Z_OK);
  ASSERT_EQ(size, rgb.size());
  for (std::size_t i = 0; i < page.size(); i += 997) {
    EXPECT_EQ(rgb[3 * i], kPalette[page[i]].r);
    EXPECT_EQ(rgb[3 * i + 2], kPalette[page[i]].b);
  }
  out.clear();
  image.append_delete(out);
  EXPECT_EQ(out, "\x1b_Ga=d,d=I,q=2,i=7\x1b\\");
}

TEST(SixelImage, WritesEachBandColourByColourInRunsScaledToTheTerminalsPixels) {
  // A 4x6 page: black, a white column at x 1, a red bottom row; drawn 8x6, each column twice.
  std::vector<std::uint8_t> page(4 * 6, 0);
  for (int y = 0; y < 6; ++y) page[y * 4 + 1] = 15;
  for (int x = 0; x < 4; ++x) page[5 * 4 + x] = 4;
  SixelImage sixels;
  std::string out;
  sixels.append({4, 6, page.data(), 7, 1, 1}, 8, 6, kPalette, out);
  ASSERT_EQ(out.rfind("\x1bP0;1;0q\"1;1;8;6#0;2;0;0;0#1;2;0;0;67", 0), 0u) << out;
  const std::string band = out.substr(out.find("#15;2;100;100;100") + 17);
  // Black in rows 0-4 but at the white columns, back ($) for red below all, back for white in
  // rows 0-4, its empty columns at the end left out.
  EXPECT_EQ(band,
            "#0^^??"
            "!4^$#4!8_$#15??^^\x1b\\")
      << band;
}

// A mono look's colours reach the terminal in every way it draws: the sixels' colour
// registers, true colour and 256 colours as the look's own, 16 and 8 colours as black and the
// shades of the phosphor's hue, brighter for a brighter colour.
TEST(TerminalLooks, AMonoLookIsTheTerminalsColoursInEveryMode) {
  const std::vector<std::uint8_t> page(4 * 6, 15);
  std::string out;
  SixelImage().append({4, 6, page.data(), 7, 1, 1}, 8, 6, look_palette(Look::Amber), out);
  const Rgb white = look_palette(Look::Amber)[15];
  EXPECT_NE(out.find("#15;2;" + std::to_string((white.r * 100 + 127) / 255) + ";" +
                     std::to_string((white.g * 100 + 127) / 255) + ";" +
                     std::to_string((white.b * 100 + 127) / 255)),
            std::string::npos)
      << out;
  using C = TerminalGraphics::Colours;
  for (const Look look : {Look::Green, Look::Amber, Look::White}) {
    SCOPED_TRACE(look_name(look));
    const Rgb yellow = look_palette(look)[14];
    EXPECT_EQ(CellPicture::colour_of(14, C::True, look), yellow.r << 16 | yellow.g << 8 | yellow.b);
    EXPECT_EQ(CellPicture::colour_of(0, C::Indexed16, look), 0);
    int last = 0;
    for (const int n : {1, 4, 2, 10, 15}) {  // blue, red, green, light green, white: brighter
      const int shade = CellPicture::colour_of(n, C::Indexed16, look);
      const int brightness = shade == 0 ? 0 : shade == 8 ? 1 : shade == 15 ? 3 : shade & 8 ? 3 : 2;
      EXPECT_GE(brightness, last) << "colour " << n;
      last = brightness;
      const int eight = CellPicture::colour_of(n, C::Indexed8, look);
      EXPECT_LT(eight, 8) << "colour " << n;
    }
  }
}

TEST(TerminalWriter, WritesEachUpdateWholeAndKeepsTheFirstError) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  {
    TerminalWriter writer(fds[1]);
    std::string update = "first";
    writer.write(update);
    EXPECT_TRUE(update.empty());
    ASSERT_TRUE(writer.drain(std::chrono::steady_clock::now() + std::chrono::seconds(10)));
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
    ASSERT_TRUE(writer.drain(std::chrono::steady_clock::now() + std::chrono::seconds(10)));
    EXPECT_EQ(writer.error(), EPIPE);
    update = "after";
    writer.write(update);
    ASSERT_TRUE(writer.drain(std::chrono::steady_clock::now() + std::chrono::seconds(10)));
    EXPECT_EQ(writer.bytes_written(), 5u);
    std::signal(SIGPIPE, previous);
  }
  close(fds[1]);
}

// A terminal that takes nothing: the writer is never stuck in a write, and what it cannot
// write is dropped.
TEST(TerminalWriter, LetsGoOfAnUpdateTheTerminalDoesNotTake) {
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_NONBLOCK), 0);
  {
    TerminalWriter writer(fds[1]);
    std::string update(4 << 20, 'x');  // more than any pipe holds
    writer.write(update);
    EXPECT_FALSE(writer.finish(std::chrono::steady_clock::now() + std::chrono::seconds(30),
                               std::chrono::milliseconds(100)));
    EXPECT_TRUE(writer.idle());
    EXPECT_EQ(writer.error(), 0);
    const std::uint64_t taken = writer.bytes_written();
    EXPECT_GT(taken, 0u);
    EXPECT_LT(taken, 4u << 20);
    // Once read, the next update goes whole.
    char bytes[65536];
    while (read(fds[0], bytes, sizeof bytes) > 0) {
    }
    update = "next";
    writer.write(update);
    EXPECT_TRUE(writer.finish(std::chrono::steady_clock::now() + std::chrono::seconds(30),
                              std::chrono::seconds(30)));
    EXPECT_EQ(writer.bytes_written(), taken + 4);
    // Abandoned in the middle of one, and destroyed in the middle of another.
    update.assign(4 << 20, 'y');
    writer.write(update);
    writer.abandon();
    EXPECT_TRUE(writer.idle());
    update.assign(4 << 20, 'z');
    writer.write(update);
  }
  close(fds[0]);
  close(fds[1]);
}

}  // namespace
}  // namespace kelmori

// SPDX-License-Identifier: MIT
// Where the program's pictures go on a terminal of the tests' own, read from its bytes: never
// past the screen's last row (a sixel picture there would scroll the screen), never over the
// bottom line and the break prompt on it, in every format.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ostream>
#include <string>

#include "terminal_pty.h"
#include "terminal_screen_model.h"

namespace kelmori::testing {
namespace {

using namespace std::chrono;

struct Placement {
  const char* name;
  const char* format;
  PtyTerminal::Size size;
};

void PrintTo(const Placement& placement, std::ostream* out) {
  *out << placement.name;
}

class TerminalPlacement : public ::testing::TestWithParam<Placement> {};

TEST_P(TerminalPlacement, PicturesNeverScrollNorCoverTheBottomLine) {
  const Placement& placement = GetParam();
  const PtyTerminal::Size& size = placement.size;
  PtyTerminal terminal({"--terminal", "--mute", "--format", placement.format, "--from", "46.5"},
                       {{"TERM", "xterm-256color"}, {"COLORTERM", "truecolor"}}, size);
  ScreenModel screen(size.columns, size.rows, size.pixel_width / size.columns,
                     size.pixel_height / size.rows);
  std::size_t fed = 0;
  const auto read_until = [&](const auto& done) {
    return terminal.read_until(
        [&](const std::string& out) {
          screen.feed(out.substr(fed));
          fed = out.size();
          return done();
        },
        seconds(20));
  };
  const bool symbols = std::string(placement.format) == "symbols";
  // The cube under its caption, the page's top row.
  ASSERT_TRUE(read_until([&] {
    if (!symbols) return !screen.pictures().empty();
    for (int y = 0; y < size.rows; ++y) {
      if (screen.text(y).find("Rigtige mænd laver selv deres 3d-motor") != std::string::npos) {
        return true;
      }
    }
    return false;
  })) << terminal.output().size()
      << " bytes";
  if (!symbols) {
    const ScreenModel::Picture& first = screen.pictures().front();
    EXPECT_LE(first.row + first.rows, size.rows - 1) << "the picture reaches the bottom line";
    if (first.kind == ScreenModel::Picture::Kind::Sixels) {
      // Its first band is the caption's white on black.
      std::vector<int> colours = first.first_band_colours;
      std::sort(colours.begin(), colours.end());
      EXPECT_TRUE(std::binary_search(colours.begin(), colours.end(), 0));
      EXPECT_TRUE(std::binary_search(colours.begin(), colours.end(), 15));
      // 4:3 to within a band.
      EXPECT_NEAR(first.width * 3.0 / 4, first.height, 6);
    }
  }
  // Another picture of the turning cube, then the break prompt on the bottom line.
  if (!symbols) {
    EXPECT_TRUE(read_until([&] { return screen.pictures().size() > 1; })) << "the cube stood";
  }
  terminal.type("\x1b");
  const std::string prompt = "*Break*  Hit any key to return to system";
  EXPECT_TRUE(read_until([&] { return screen.text(size.rows - 1) == prompt; }))
      << "the bottom line: " << screen.text(size.rows - 1);
  // Once the program has drawn the break (nothing more comes), the prompt is still there.
  EXPECT_TRUE(terminal.read_until_quiet(milliseconds(300), seconds(20)));
  screen.feed(terminal.output().substr(fed));
  EXPECT_EQ(screen.text(size.rows - 1), prompt);
  EXPECT_FALSE(screen.covered(size.rows - 1)) << "a picture drawn over the break prompt";
  EXPECT_EQ(screen.scrolls(), 0) << "the cursor went past the last row";
  terminal.type("x");
  EXPECT_EQ(terminal.wait_for_exit(seconds(20)), 0);
}

// The sizes in pixels are the terminals' own: xterm's 6x13 cells with its border of two
// pixels on each side, mlterm's 10x22, kitty's 9x18.
INSTANTIATE_TEST_SUITE_P(
    Terminal, TerminalPlacement,
    ::testing::Values(Placement{"sixels_xterm_80x24", "sixels", {80, 24, 484, 316}},
                      Placement{"sixels_xterm_150x40", "sixels", {150, 40, 904, 524}},
                      Placement{"sixels_mlterm_80x24", "sixels", {80, 24, 800, 528}},
                      Placement{"sixels_mlterm_150x40", "sixels", {150, 40, 1500, 880}},
                      Placement{"kitty_150x40", "kitty", {150, 40, 1350, 720}},
                      Placement{"symbols_80x24", "symbols", {80, 24, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelmori::testing

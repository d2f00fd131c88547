// SPDX-License-Identifier: MIT
// The built program playing in a terminal: a tmux pane of its own, 100x40, TERM=xterm-256color,
// COLORTERM=truecolor, no display. Every moment is found from what the pane shows or from the
// exit status the shell around the program saves.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "host/scaling/look.h"
#include "host/terminal/cell_layout.h"
#include "terminal_pane.h"

namespace kelmori::testing {
namespace {

constexpr int kRed = 0xAA0000, kBlack = 0x000000, kWhite = 0xFFFFFF;

// Whether a cell shows anything but black: its background, or its symbol in another colour.
bool lit(const PaneCell& cell) {
  const auto colour = [](int c) { return c != kBlack && c != -1; };
  return colour(cell.bg) || (cell.symbol != U' ' && colour(cell.fg));
}

struct Box {
  int left = 0, top = 0, right = -1, bottom = -1;  // inclusive
  int columns() const { return right - left + 1; }
  int rows() const { return bottom - top + 1; }
};

// The cells that are lit, as a bounding box.
std::optional<Box> picture_box(const PaneScreen& screen) {
  std::optional<Box> box;
  for (int y = 0; y < screen.rows; ++y) {
    for (int x = 0; x < screen.columns; ++x) {
      if (!lit(screen.at(x, y))) continue;
      if (!box) box = Box{x, y, x, y};
      box->left = std::min(box->left, x);
      box->right = std::max(box->right, x);
      box->top = std::min(box->top, y);
      box->bottom = std::max(box->bottom, y);
    }
  }
  return box;
}

// A colour mixed from the title's red, black and white, as the cells at their edges are: green
// and blue alike, red no less.
bool title_colour(int colour) {
  const int r = colour >> 16 & 255, g = colour >> 8 & 255, b = colour & 255;
  return colour >= 0 && std::abs(g - b) <= 1 && r + 1 >= g;
}

// Seconds 3 and 4 of the title: the text on red, which stays still for the whole second 4.
bool red_title(const PaneScreen& screen) {
  int red = 0, white = 0;
  for (const PaneCell& cell : screen.cells) {
    red += cell.bg == kRed;
    white += cell.bg == kWhite || (cell.symbol != U' ' && cell.fg == kWhite);
  }
  return red > static_cast<int>(screen.cells.size()) / 2 && white > 0;
}

bool shows_picture(const PaneScreen& screen) {
  return picture_box(screen).has_value();
}

// The terminal as the program found it: settings, cursor shown, main screen.
void expect_terminal_given_back(TerminalPane& pane) {
  EXPECT_FALSE(pane.stty_before().empty());
  EXPECT_EQ(pane.stty_after(), pane.stty_before());
  EXPECT_EQ(pane.format("#{cursor_flag} #{alternate_on}"), "1 0");
}

TEST(TerminalRun, TheTitleFillsACentred4To3AreaInItsRedBlackAndWhite) {
  TerminalPane pane("--terminal --mute");
  // Two captures alike: a whole frame, not one the terminal is still drawing.
  std::optional<PaneScreen> last;
  PaneScreen title;
  ASSERT_TRUE(pane.wait_for([&](const PaneScreen& screen) {
    const bool same = last && last->cells.size() == screen.cells.size() &&
                      std::equal(screen.cells.begin(), screen.cells.end(), last->cells.begin(),
                                 [](const PaneCell& a, const PaneCell& b) {
                                   return a.symbol == b.symbol && a.fg == b.fg && a.bg == b.bg;
                                 });
    last = screen;
    if (same && red_title(screen)) title = screen;
    return same && red_title(screen);
  })) << pane.last_screen();

  const std::optional<Box> box = picture_box(title);
  ASSERT_TRUE(box);
  // 4:3 with cells twice as tall as wide, as large as 100x40 allows, centred to a cell.
  EXPECT_NEAR(box->columns() / (2.0 * box->rows()), 4.0 / 3.0, 0.05);
  EXPECT_GE(box->columns(), 98);
  EXPECT_LE(std::abs(box->left - (title.columns - 1 - box->right)), 1);
  EXPECT_LE(std::abs(box->top - (title.rows - 1 - box->bottom)), 1);
  int odd = 0;
  for (int y = box->top; y <= box->bottom; ++y) {
    for (int x = box->left; x <= box->right; ++x) {
      const PaneCell& cell = title.at(x, y);
      const bool fits = title_colour(cell.bg) && (cell.symbol == U' ' || title_colour(cell.fg));
      EXPECT_TRUE(fits) << x << "," << y << std::hex << " fg " << cell.fg << " bg " << cell.bg;
      odd += !fits;
    }
  }
  EXPECT_EQ(odd, 0) << "cells in other colours than the title's";
  EXPECT_TRUE(pane.wait_for_exit(std::chrono::seconds(0)) == std::nullopt);
  pane.send_keys("'C-\\'");
  EXPECT_EQ(pane.wait_for_exit(), 0);
}

// Whether a true colour is the phosphor's at some brightness, to a level or two a channel.
bool of_phosphor(int colour, Rgb p) {
  if (colour < 0) return false;
  const int r = colour >> 16 & 255, g = colour >> 8 & 255, b = colour & 255;
  const int top = std::max({p.r, p.g, p.b});
  const int mine = top == p.r ? r : top == p.g ? g : b;
  const double t = mine / double(top);
  return std::abs(r - t * p.r) <= 2.5 && std::abs(g - t * p.g) <= 2.5 &&
         std::abs(b - t * p.b) <= 2.5;
}

// --look green starts in the phosphor's colours; `c` turns to amber, white and back to the
// palette's colours, passing crt by, which a terminal cannot show.
TEST(TerminalRun, MonoLooksAreItsColoursAndTheCKeyTurnsThroughThem) {
  TerminalPane pane("--terminal --mute --look green");
  const auto all_of_look = [](Look look) {
    return [look](const PaneScreen& screen) {
      const Rgb p = look_parameters(look).phosphor;
      int lit_cells = 0;
      for (const PaneCell& cell : screen.cells) {
        if (!lit(cell)) continue;
        ++lit_cells;
        if (!of_phosphor(cell.bg, p) || (cell.symbol != U' ' && !of_phosphor(cell.fg, p))) {
          return false;
        }
      }
      return lit_cells > static_cast<int>(screen.cells.size()) / 2;
    };
  };
  EXPECT_TRUE(pane.wait_for(all_of_look(Look::Green))) << pane.last_screen();
  for (const Look look : {Look::Amber, Look::White}) {
    pane.send_keys("c");
    EXPECT_TRUE(pane.wait_for(all_of_look(look))) << look_name(look) << pane.last_screen();
  }
  pane.send_keys("c");
  EXPECT_TRUE(pane.wait_for([](const PaneScreen& screen) {
    // A cell in one of the palette's own saturated colours.
    return std::any_of(screen.cells.begin(), screen.cells.end(), [](const PaneCell& cell) {
      return std::any_of(kPalette.begin() + 1, kPalette.begin() + 7, [&](Rgb c) {
        return cell.bg == (c.r << 16 | c.g << 8 | c.b);
      });
    });
  })) << pane.last_screen();
  pane.send_keys("'C-\\'");
  EXPECT_EQ(pane.wait_for_exit(), 0);
}

// The ways a run in the terminal ends before its time, and the status each gives.
struct Ending {
  const char* name;
  const char* keys;  // tmux keys to send, or none
  int signal;        // or a signal for the program
  int status;
};

void PrintTo(const Ending& ending, std::ostream* out) {
  *out << ending.name;
}

class TerminalEndings : public ::testing::TestWithParam<Ending> {};

TEST_P(TerminalEndings, GiveTheTerminalBackAndEndWithTheirStatus) {
  const Ending& ending = GetParam();
  TerminalPane pane("--terminal --mute");
  ASSERT_TRUE(pane.wait_for(shows_picture)) << pane.last_screen();
  if (ending.keys != nullptr) {
    pane.send_keys(ending.keys);
  } else {
    const std::optional<int> pid = pane.program_pid();
    ASSERT_TRUE(pid);
    kill(*pid, ending.signal);
  }
  EXPECT_EQ(pane.wait_for_exit(), ending.status);
  expect_terminal_given_back(pane);
}

INSTANTIATE_TEST_SUITE_P(Terminal, TerminalEndings,
                         ::testing::Values(Ending{"ctrl_backslash", "'C-\\'", 0, 0},
                                           Ending{"sigint", nullptr, SIGINT, 130},
                                           Ending{"sigterm", nullptr, SIGTERM, 143},
                                           Ending{"sighup", nullptr, SIGHUP, 129},
                                           Ending{"sigquit", nullptr, SIGQUIT, 131},
                                           Ending{"sigusr1", nullptr, SIGUSR1, 138}),
                         [](const auto& info) { return std::string(info.param.name); });

// The ways a job is stopped in a shell, each followed by `fg`.
struct Stop {
  const char* name;
  const char* keys;  // tmux keys to send, or none for SIGTSTP
};

void PrintTo(const Stop& stop, std::ostream* out) {
  *out << stop.name;
}

class TerminalStops : public ::testing::TestWithParam<Stop> {};

bool shows_text(const PaneScreen& screen, const std::string& text) {
  for (int y = 0; y < screen.rows; ++y) {
    if (screen.utf8(y).find(text) != std::string::npos) return true;
  }
  return false;
}

TEST_P(TerminalStops, GiveTheTerminalBackAndFgTakesItAgainWhereTheDemoStopped) {
  const Stop& stop = GetParam();
  // The title's third text, which shows for the ninth second only.
  TerminalPane pane(TerminalPane::InAShell{}, "--terminal --mute --from 9.2");
  ASSERT_TRUE(pane.wait_for([](const PaneScreen& s) { return shows_text(s, "ca. her"); }))
      << pane.last_screen();
  if (stop.keys != nullptr) {
    pane.send_keys(stop.keys);
  } else {
    const std::optional<int> pid = pane.program_pid();
    ASSERT_TRUE(pid);
    kill(*pid, SIGTSTP);
  }
  // Stopped, with the terminal as the shell had it: main screen, cursor, settings.
  ASSERT_TRUE(pane.wait_for([&](const PaneScreen&) { return pane.program_stopped(); }))
      << pane.last_screen();
  EXPECT_TRUE(pane.wait_for([&](const PaneScreen& s) {
    return pane.format("#{cursor_flag} #{alternate_on}") == "1 0" && shows_text(s, "Stopped");
  })) << pane.last_screen();
  EXPECT_EQ(pane.stty_at_the_prompt(), pane.stty_before());
  // Taken again and drawn anew, the demo where it stopped: still in its ninth second.
  pane.type_line("fg");
  EXPECT_TRUE(pane.wait_for([&](const PaneScreen& s) {
    return pane.format("#{alternate_on}") == "1" && shows_text(s, "ca. her");
  })) << pane.last_screen();
  // Raw mode again: Esc reaches the demo and breaks it; the next key ends it.
  pane.send_keys("Escape");
  ASSERT_TRUE(pane.wait_for([](const PaneScreen& screen) {
    return screen.text(screen.rows - 1).rfind("*Break*", 0) == 0;
  })) << pane.last_screen();
  pane.send_keys("x");
  EXPECT_EQ(pane.wait_for_exit(), 0);
  expect_terminal_given_back(pane);
}

INSTANTIATE_TEST_SUITE_P(Terminal, TerminalStops,
                         ::testing::Values(Stop{"sigtstp", nullptr}, Stop{"ctrl_z", "C-z"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The demo's texts as plain text, where the terminal has a column for each character.
struct Text {
  int columns, rows;
  const char* from;
  std::vector<std::string> lines;
};

void PrintTo(const Text& text, std::ostream* out) {
  *out << text.columns << "x" << text.rows << " from " << text.from;
}

class TerminalTexts : public ::testing::TestWithParam<Text> {};

TEST_P(TerminalTexts, ReadAsPlainTextInThePane) {
  const Text& text = GetParam();
  TerminalPane pane(std::string("--terminal --mute --from ") + text.from, text.columns, text.rows);
  EXPECT_TRUE(pane.wait_for([&](const PaneScreen& screen) {
    return std::all_of(text.lines.begin(), text.lines.end(),
                       [&](const std::string& line) { return shows_text(screen, line); });
  })) << pane.last_screen();
  pane.send_keys("'C-\\'");
  EXPECT_EQ(pane.wait_for_exit(), 0);
}

const std::vector<std::string> kGreetings = {
    "und jetzt - tanzen zur Musik!!",
    "Greets: Halvgar og hans æt",
    "Pelko, Vu, Dreb, Sajk, Fim, Rundel, Trel0vik, Dobbergrum, Ulvo",
    "Vrangsoft (KU rulez!!)",
    "...",
};

INSTANTIATE_TEST_SUITE_P(
    Terminal, TerminalTexts,
    ::testing::Values(Text{80, 24, "3.2", {"Vi fra Kelmori Utd. præsenterer"}},
                      Text{80, 24, "47", {"Rigtige mænd laver selv deres 3d-motor"}},
                      Text{80, 24, "60", kGreetings},
                      Text{100, 40, "3.2", {"Vi fra Kelmori Utd. præsenterer"}},
                      Text{100, 40, "47", {"Rigtige mænd laver selv deres 3d-motor"}},
                      Text{100, 40, "60", kGreetings},
                      // Below the grid where the texts have a column a character in the
                      // picture: as text anyway, past the picture's sides or wrapped.
                      Text{40, 12, "3.2", {"Vi fra Kelmori Utd. præsenterer"}},
                      Text{40, 12, "47", {"Rigtige mænd laver selv deres 3d-motor"}},
                      Text{40,
                           12,
                           "60",
                           {"und jetzt - tanzen zur Musik!!", "Greets: Halvgar og hans æt",
                            "Pelko, Vu, Dreb, Sajk, Fim, Rundel,", "Trel0vik, Dobbergrum, Ulvo",
                            "Vrangsoft (KU rulez!!)", "..."}}),
    [](const auto& info) {
      std::string name = std::to_string(info.param.columns) + "x" +
                         std::to_string(info.param.rows) + "_from_" + info.param.from;
      std::replace(name.begin(), name.end(), '.', '_');
      return name;
    });

TEST(TerminalRun, EscShowsTheBreakLineAndTheNextKeyEndsWithZero) {
  TerminalPane pane("--terminal --mute");
  ASSERT_TRUE(pane.wait_for(shows_picture)) << pane.last_screen();
  pane.send_keys("Escape");
  ASSERT_TRUE(pane.wait_for([](const PaneScreen& screen) {
    return screen.text(screen.rows - 1).rfind("*Break*  Hit any key to return to system", 0) == 0;
  })) << pane.last_screen();
  EXPECT_EQ(pane.wait_for_exit(std::chrono::seconds(0)), std::nullopt);
  pane.send_keys("x");
  EXPECT_EQ(pane.wait_for_exit(), 0);
  expect_terminal_given_back(pane);
}

TEST(TerminalRun, ResizingThePaneRefitsThePicture) {
  TerminalPane pane("--terminal --mute");
  const auto fits = [](int columns, int rows) {
    return [=](const PaneScreen& screen) {
      const CellRect want = fit_picture({columns, rows});
      const std::optional<Box> box = picture_box(screen);
      return screen.columns == columns && box && box->left == want.x && box->top == want.y &&
             box->columns() == want.columns && box->rows() == want.rows;
    };
  };
  ASSERT_TRUE(pane.wait_for(fits(100, 40)));
  pane.resize(80, 24);
  EXPECT_TRUE(pane.wait_for(fits(80, 24)));
  pane.resize(120, 30);
  EXPECT_TRUE(pane.wait_for(fits(120, 30)));
  pane.send_keys("'C-\\'");
  EXPECT_EQ(pane.wait_for_exit(), 0);
}

// The whole demo, as `make run` plays it over SSH: through the scenes to its end.
TEST(TerminalRun, AWholeRunEndsWithZeroAndLeavesTheTerminalAsItWas) {
  TerminalPane pane("--terminal --mute");
  constexpr int kGreen = 0x00AA00;  // the scenes' background
  ASSERT_TRUE(pane.wait_for([&](const PaneScreen& screen) {
    int green = 0;
    for (const PaneCell& cell : screen.cells) green += cell.bg == kGreen;
    return green > static_cast<int>(screen.cells.size()) / 2;
  })) << pane.last_screen();
  EXPECT_EQ(pane.wait_for_exit(std::chrono::seconds(180)), 0);
  expect_terminal_given_back(pane);
}

// Cells whose background is the scenes' green (colour 2).
int green_cells(const PaneScreen& screen) {
  return static_cast<int>(std::count_if(screen.cells.begin(), screen.cells.end(),
                                        [](const PaneCell& cell) { return cell.bg == 0x00AA00; }));
}

// Whether a line is the closing screen's text bar, from 0:55 to 0:59: "0:57 [====|----] 1:10
// closing screen", the knob between a run of = and a run of -.
bool closing_text_bar(const std::string& line) {
  const std::string end = "] 1:10 closing screen";
  if (line.size() < 6 + end.size() || line.rfind("0:5", 0) != 0 || line[3] < '5' || line[3] > '9' ||
      line.compare(4, 2, " [") != 0 ||
      line.compare(line.size() - end.size(), end.size(), end) != 0) {
    return false;
  }
  const std::string track = line.substr(6, line.size() - 6 - end.size());
  const std::size_t knob = track.find('|');
  return knob != std::string::npos && knob > 0 && knob + 1 < track.size() &&
         track.find_first_not_of('=') == knob &&
         track.find_first_not_of('-', knob + 1) == std::string::npos;
}

TEST(TerminalRun, FromAMomentAndTheSeekKeysMoveThroughTheDemo) {
  // The cube, on green; the next part, the closing screen's white text on black, with where
  // the demo stands as a text bar across the bottom line; back to the start, the title's red
  // seconds.
  TerminalPane pane("--terminal --mute --from 47");
  ASSERT_TRUE(pane.wait_for([](const PaneScreen& s) { return green_cells(s) > 1000; }))
      << pane.last_screen();
  pane.send_keys("n");
  ASSERT_TRUE(pane.wait_for([&](const PaneScreen& s) {
    const std::string bottom = s.text(s.rows - 1);
    return green_cells(s) == 0 && shows_picture(s) && !red_title(s) && closing_text_bar(bottom) &&
           static_cast<int>(bottom.size()) == s.columns;
  })) << pane.last_screen();
  pane.send_keys("Home");
  EXPECT_TRUE(pane.wait_for(red_title)) << pane.last_screen();
  pane.send_keys("'C-\\'");
  EXPECT_EQ(pane.wait_for_exit(), 0);
}

TEST(TerminalRun, WithoutADisplayThePlainProgramPlaysInTheTerminal) {
  TerminalPane pane("");
  ASSERT_TRUE(pane.wait_for(shows_picture)) << pane.last_screen();
  pane.send_keys("'C-\\'");
  EXPECT_EQ(pane.wait_for_exit(), 0);
  const std::string said = pane.stderr_text();
  const std::string first = said.substr(0, said.find('\n'));
  EXPECT_NE(first.find("playing in the terminal"), std::string::npos) << said;
  EXPECT_NE(first.find("--record"), std::string::npos) << said;
  expect_terminal_given_back(pane);
}

}  // namespace
}  // namespace kelmori::testing

// SPDX-License-Identifier: MIT
// The built program on a pseudo-terminal, as a terminal emulator sees it: the bytes each way
// of drawing sends, and keys that come split as over a slow link.
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "terminal_pty.h"

namespace kelmori::testing {
namespace {

using namespace std::chrono;

struct Output {
  const char* format;
  double budget;  // bytes a second
};

void PrintTo(const Output& output, std::ostream* out) {
  *out << output.format;
}

class TerminalOutput : public ::testing::TestWithParam<Output> {};

// The blob and the star, the scenes that change most, at 100x40 cells of 10x20 pixels.
TEST_P(TerminalOutput, StaysWithinItsBudgetAndSendsNothingForAStaticScreen) {
  const Output& output = GetParam();
  {
    PtyTerminal terminal({"--terminal", "--mute", "--format", output.format, "--from", "20"},
                         {{"TERM", "xterm-256color"}, {"COLORTERM", "truecolor"}}, {});
    ASSERT_TRUE(
        terminal.read_until([](const std::string& out) { return out.size() > 1000; }, seconds(20)));
    const double bytes = static_cast<double>(terminal.read_for(seconds(4)));
    EXPECT_LE(bytes / 4, output.budget) << output.format;
    EXPECT_GT(bytes, 0) << "nothing drawn in four seconds of moving scenes";
    if (std::string(output.format) == "kitty") {
      // One image, replaced in place: every picture goes as image 1.
      const std::string& out = terminal.output();
      std::size_t images = 0;
      for (std::size_t at = out.find("\x1b_Ga=T"); at != std::string::npos;
           at = out.find("\x1b_Ga=T", at + 1)) {
        ++images;
        EXPECT_NE(out.substr(at, 60).find(",i=1,p=1,"), std::string::npos) << out.substr(at, 60);
      }
      EXPECT_GT(images, 10u);
    }
    terminal.type("\x1c");
    EXPECT_EQ(terminal.wait_for_exit(seconds(20)), 0);
  }
  // The closing screen once the greetings are up: nothing changes, nothing is sent.
  PtyTerminal terminal({"--terminal", "--mute", "--format", output.format, "--from", "60"},
                       {{"TERM", "xterm-256color"}, {"COLORTERM", "truecolor"}}, {});
  ASSERT_TRUE(
      terminal.read_until([](const std::string& out) { return !out.empty(); }, seconds(20)));
  ASSERT_TRUE(terminal.read_until_quiet(milliseconds(700), seconds(10)))
      << "the static closing screen is still being sent";
  EXPECT_EQ(terminal.read_for(milliseconds(1500)), 0u);
  terminal.type("\x1c");
  EXPECT_EQ(terminal.wait_for_exit(seconds(20)), 0);
}

INSTANTIATE_TEST_SUITE_P(Terminal, TerminalOutput,
                         ::testing::Values(Output{"kitty", 1'000'000}, Output{"sixels", 500'000},
                                           Output{"symbols", 1'000'000}),
                         [](const auto& info) { return std::string(info.param.format); });

// The kinds of colour the SGR sequences of `out` set: "full" (38;2 or 48;2), "256" (38;5 or
// 48;5), "16" (the bright 90-97 and 100-107) and "8" (30-37 and 40-47).
std::set<std::string> colour_kinds(const std::string& out) {
  std::set<std::string> kinds;
  for (std::size_t at = out.find("\x1b["); at != std::string::npos;
       at = out.find("\x1b[", at + 2)) {
    const std::size_t end = out.find_first_not_of("0123456789;", at + 2);
    if (end == std::string::npos || out[end] != 'm') continue;
    std::vector<int> numbers;
    std::stringstream parameters(out.substr(at + 2, end - at - 2));
    for (std::string number; std::getline(parameters, number, ';');) {
      numbers.push_back(number.empty() ? 0 : std::stoi(number));
    }
    for (std::size_t i = 0; i < numbers.size(); ++i) {
      const int n = numbers[i];
      if ((n == 38 || n == 48) && i + 1 < numbers.size()) {
        kinds.insert(numbers[i + 1] == 2 ? "full" : "256");
        i += numbers[i + 1] == 2 ? 4 : 2;
      } else if ((n >= 90 && n <= 97) || (n >= 100 && n <= 107)) {
        kinds.insert("16");
      } else if ((n >= 30 && n <= 37) || (n >= 40 && n <= 47)) {
        kinds.insert("8");
      }
    }
  }
  return kinds;
}

// The colours the picture is drawn in, as the terminal's environment tells them.
struct Environment {
  const char* name;
  std::map<std::string, std::string> env;
  std::set<std::string> kinds;  // of colour in what is written
};

void PrintTo(const Environment& environment, std::ostream* out) {
  *out << environment.name;
}

class TerminalEnvironment : public ::testing::TestWithParam<Environment> {};

TEST_P(TerminalEnvironment, SetsTheColoursOfTheSymbols) {
  const Environment& environment = GetParam();
  // The blob: every colour of the palette within a second or two.
  PtyTerminal terminal({"--terminal", "--mute", "--from", "12"}, environment.env, {});
  ASSERT_TRUE(
      terminal.read_until([](const std::string& out) { return out.size() > 20'000; }, seconds(20)));
  terminal.type("\x1c");
  EXPECT_EQ(terminal.wait_for_exit(seconds(20)), 0);
  EXPECT_EQ(colour_kinds(terminal.output()), environment.kinds);
  EXPECT_EQ(terminal.output().find("\x1bP"), std::string::npos) << "sixels";
  // A picture in kitty graphics (the program's query asks with an APC string too).
  EXPECT_EQ(terminal.output().find("\x1b_Ga=T"), std::string::npos) << "kitty graphics";
}

INSTANTIATE_TEST_SUITE_P(
    Terminal, TerminalEnvironment,
    ::testing::Values(
        Environment{"vt100", {{"TERM", "vt100"}}, {}},
        Environment{"xterm", {{"TERM", "xterm"}}, {"8"}},
        Environment{"xterm_256color", {{"TERM", "xterm-256color"}}, {"256"}},
        Environment{"colorterm_truecolor",
                    {{"TERM", "xterm-256color"}, {"COLORTERM", "truecolor"}},
                    {"full"}},
        Environment{"no_color",
                    {{"TERM", "xterm-256color"}, {"COLORTERM", "truecolor"}, {"NO_COLOR", "1"}},
                    {}}),
    [](const auto& info) { return std::string(info.param.name); });

// An arrow key's escape sequence split over a slow link: its Esc, and its rest a while later.
struct SplitKey {
  const char* name;
  int gap_ms;
  const char* escdelay;  // or nullptr for the default wait of 100 ms
  bool breaks;           // whether the Esc is taken alone, as a break
};

void PrintTo(const SplitKey& key, std::ostream* out) {
  *out << key.name;
}

class TerminalSplitKey : public ::testing::TestWithParam<SplitKey> {};

TEST_P(TerminalSplitKey, TheLateRestIsNeverTheKeyThatEndsTheDemo) {
  const SplitKey& key = GetParam();
  std::map<std::string, std::string> env = {{"TERM", "xterm-256color"}};
  if (key.escdelay != nullptr) env["ESCDELAY"] = key.escdelay;
  PtyTerminal terminal({"--terminal", "--mute", "--from", "3"}, env, {});
  ASSERT_TRUE(
      terminal.read_until([](const std::string& out) { return out.size() > 1000; }, seconds(20)));
  terminal.type("\x1b");
  terminal.read_for(milliseconds(key.gap_ms));
  terminal.type("[C");
  // Long enough for the break prompt and for a key to end the program.
  terminal.read_for(milliseconds(1000));
  const bool broke = terminal.output().find("*Break*") != std::string::npos;
  EXPECT_EQ(broke, key.breaks);
  EXPECT_EQ(terminal.wait_for_exit(seconds(0)), std::nullopt) << "the late rest ended the demo";
  if (!key.breaks) {
    // The whole sequence, the Right key: five seconds on, and where the demo stands shown on
    // the bottom line ("0:08 / 1:10  title").
    EXPECT_NE(terminal.output().find("title"), std::string::npos);
  }
  terminal.type(key.breaks ? "x" : "\x1c");
  EXPECT_EQ(terminal.wait_for_exit(seconds(20)), 0);
}

INSTANTIATE_TEST_SUITE_P(Terminal, TerminalSplitKey,
                         ::testing::Values(SplitKey{"after_150_ms", 150, nullptr, true},
                                           SplitKey{"after_300_ms", 300, nullptr, true},
                                           SplitKey{"after_300_ms_with_escdelay_500", 300, "500",
                                                    false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelmori::testing

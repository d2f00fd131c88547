// SPDX-License-Identifier: MIT
// The built program on a pseudo-terminal at the far end of a link: one that takes the bytes
// at a set rate and answers the standard queries only once it has taken what came before
// them, one that answers nothing, one that takes nothing at all.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "host/timeline/demo_timeline.h"
#include "runtime/timing.h"
#include "terminal_pty.h"

namespace kelmori::testing {
namespace {

using namespace std::chrono;
using Answers = PtyTerminal::Answers;

double seconds_of(std::int64_t counts) {
  return static_cast<double>(counts) / static_cast<double>(kTimerHz);
}

double seconds_between(steady_clock::time_point from, steady_clock::time_point to) {
  return duration<double>(to - from).count();
}

struct Link {
  const char* name;
  double bytes_per_second;
  Answers answers;
};

void PrintTo(const Link& link, std::ostream* out) {
  *out << link.name;
}

class TerminalSlowLink : public ::testing::TestWithParam<Link> {};

// The cube's last seconds, the scene that sends most, then the closing screen to the end.
TEST_P(TerminalSlowLink, ThePictureKeepsUpWithTheDemoAndTheRunEndsWithIt) {
  const Link& link = GetParam();
  const DemoTimeline demo = survey_timeline({});
  const double closing = seconds_of(demo.part_starts[static_cast<int>(Part::Closing)]);
  const double from = closing - 4;
  const double greetings = closing + 2;  // after the tagline's pause
  const double end = seconds_of(demo.length);
  char from_text[16];
  std::snprintf(from_text, sizeof from_text, "%.2f", from);

  PtyTerminal terminal({"--terminal", "--mute", "--from", from_text},
                       {{"TERM", "xterm-256color"}, {"COLORTERM", "truecolor"}}, {},
                       {.bytes_per_second = link.bytes_per_second, .answers = link.answers});
  // The program's own start: its first bytes, which it writes as it takes the terminal.
  ASSERT_TRUE(
      terminal.read_until([](const std::string& out) { return !out.empty(); }, seconds(20)));
  const auto start = steady_clock::now();
  // How late a text arrives after the moment the demo shows it.
  const auto lateness = [&](const char* text, double moment) {
    EXPECT_TRUE(terminal.read_until(
        [&](const std::string& out) { return out.find(text) != std::string::npos; }, seconds(60)))
        << text;
    return seconds_between(start, steady_clock::now()) - (moment - from);
  };
  // The tagline comes right after the cube's last pictures, the greetings two seconds later.
  const double tagline_late = lateness("tanzen", closing);
  const double late = lateness("Dobbergrum", greetings);
  const std::optional<int> status = terminal.wait_for_exit(seconds(60));
  const auto ended = steady_clock::now();
  EXPECT_EQ(status, 0);
  const double ended_late = seconds_between(start, ended) - (end - from);
  // What the link still holds comes in after the program's end.
  terminal.read_until([](const std::string&) { return false; }, seconds(20));
  const double last_byte = seconds_between(ended, terminal.last_byte_at());
  std::printf(
      "%s: the tagline %.2f s and the greetings %.2f s after the demo showed them, the "
      "program ended %.2f s after the demo, its last byte %.2f s after that; %zu bytes, "
      "%d answers\n",
      link.name, tagline_late, late, ended_late, last_byte, terminal.output().size(),
      terminal.answered());
  if (link.answers != Answers::None) {
    EXPECT_LE(tagline_late, 1.5);
    EXPECT_LE(late, 1.5);
  }
  EXPECT_LE(ended_late, 1.5);
  EXPECT_LE(last_byte, 2.0);
  // The terminal given back: its last byte is the main screen's.
  EXPECT_TRUE(terminal.output().ends_with("\x1b[?1049l"));
}

INSTANTIATE_TEST_SUITE_P(Terminal, TerminalSlowLink,
                         ::testing::Values(Link{"at_20_kB_a_second", 20'000, Answers::Plain},
                                           Link{"at_64_kB_a_second", 64'000, Answers::Plain},
                                           Link{"at_20_kB_a_second_answering_nothing", 20'000,
                                                Answers::None}),
                         [](const auto& info) { return std::string(info.param.name); });

// How the picture is drawn, from what the terminal answers when asked, else from TERM.
struct Detection {
  const char* name;
  Answers answers;
  const char* term;
  const char* format;  // --format, or none
  const char* drawn;   // "sixels", "kitty" or "symbols"
};

void PrintTo(const Detection& detection, std::ostream* out) {
  *out << detection.name;
}

class TerminalDetection : public ::testing::TestWithParam<Detection> {};

TEST_P(TerminalDetection, DrawsWhatTheTerminalSaysItShows) {
  const Detection& detection = GetParam();
  std::vector<std::string> arguments = {"--terminal", "--mute", "--from", "20"};
  if (detection.format != nullptr) {
    arguments.insert(arguments.end(), {"--format", detection.format});
  }
  PtyTerminal terminal(arguments, {{"TERM", detection.term}}, {}, {.answers = detection.answers});
  ASSERT_TRUE(
      terminal.read_until([](const std::string& out) { return out.size() > 30'000; }, seconds(20)));
  terminal.type("\x1c");
  EXPECT_EQ(terminal.wait_for_exit(seconds(20)), 0);
  const std::string& out = terminal.output();
  const bool sixels = out.find("\x1bP0;1;0q") != std::string::npos;
  const bool kitty = out.find("\x1b_Ga=T") != std::string::npos;
  const std::string drawn = sixels ? "sixels" : kitty ? "kitty" : "symbols";
  EXPECT_EQ(drawn, detection.drawn);
}

INSTANTIATE_TEST_SUITE_P(
    Terminal, TerminalDetection,
    ::testing::Values(
        Detection{"sixels_said_under_xterm", Answers::Sixels, "xterm", nullptr, "sixels"},
        Detection{"kitty_said_under_xterm", Answers::Kitty, "xterm-256color", nullptr, "kitty"},
        Detection{"neither_said_under_xterm_kitty", Answers::Plain, "xterm-kitty", nullptr,
                  "symbols"},
        Detection{"no_answer_xterm_kitty", Answers::None, "xterm-kitty", nullptr, "kitty"},
        Detection{"no_answer_xterm", Answers::None, "xterm-256color", nullptr, "symbols"},
        Detection{"sixels_said_format_symbols", Answers::Sixels, "xterm", "symbols", "symbols"},
        Detection{"neither_said_format_kitty", Answers::Plain, "xterm", "kitty", "kitty"}),
    [](const auto& info) { return std::string(info.param.name); });

// The ways a run ends, while the terminal takes nothing (a stalled link, a terminal held by
// its scroll-back) and the program has filled what the system holds for it.
struct Ending {
  const char* name;
  const char* key;  // typed, or none
  int signal;       // or sent, or none: the demo's own end
  int status;
};

void PrintTo(const Ending& ending, std::ostream* out) {
  *out << ending.name;
}

class TerminalStalled : public ::testing::TestWithParam<Ending> {};

TEST_P(TerminalStalled, EndsWithinASecondWhateverTheTerminalTakes) {
  const Ending& ending = GetParam();
  const DemoTimeline demo = survey_timeline({});
  // The blob, which changes every frame; for the demo's own end, the cube's last second and the
  // closing screen.
  const bool own_end = ending.key == nullptr && ending.signal == 0;
  const double from =
      own_end ? seconds_of(demo.part_starts[static_cast<int>(Part::Closing)]) - 1 : 20.0;
  char from_text[16];
  std::snprintf(from_text, sizeof from_text, "%.2f", from);
  // A terminal that answers nothing is paced at the near end, so the program writes until the
  // system holds no more.
  PtyTerminal terminal({"--terminal", "--mute", "--from", from_text},
                       {{"TERM", "xterm-256color"}, {"COLORTERM", "truecolor"}}, {});
  // The program's own start: its first picture, after it asked the terminal what it shows.
  ASSERT_TRUE(terminal.read_until(
      [](const std::string& out) {
        const std::size_t asked = out.find("\x1b[c");
        return asked != std::string::npos && out.size() > asked + 3;
      },
      seconds(20)));
  const auto start = steady_clock::now();
  terminal.stall(true);
  const auto filled_by = steady_clock::now() + seconds(20);
  while (terminal.unread() < 4000 && steady_clock::now() < filled_by) {
    terminal.read_for(milliseconds(20));
  }
  ASSERT_GE(terminal.unread(), 4000) << "the program stopped writing";
  auto deadline = steady_clock::now() + seconds(1);
  if (ending.key != nullptr) terminal.type(ending.key);
  if (ending.signal != 0) kill(terminal.pid(), ending.signal);
  if (own_end) {
    deadline = start +
               duration_cast<milliseconds>(duration<double>(seconds_of(demo.length) - from)) +
               seconds(1);
  }
  EXPECT_EQ(terminal.wait_for_exit(duration_cast<milliseconds>(deadline - steady_clock::now())),
            ending.status);
  terminal.stall(false);
}

INSTANTIATE_TEST_SUITE_P(Terminal, TerminalStalled,
                         ::testing::Values(Ending{"sigterm", nullptr, SIGTERM, 143},
                                           Ending{"sigint", nullptr, SIGINT, 130},
                                           Ending{"sighup", nullptr, SIGHUP, 129},
                                           Ending{"sigquit", nullptr, SIGQUIT, 131},
                                           Ending{"ctrl_backslash", "\x1c", 0, 0},
                                           Ending{"the_demos_end", nullptr, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelmori::testing

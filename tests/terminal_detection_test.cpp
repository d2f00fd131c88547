// SPDX-License-Identifier: MIT
// The colours and the format the terminal's environment gives, and what the command line
// makes of them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/command_line/options.h"
#include "host/terminal/graphics_choice.h"
#include "host/terminal/terminfo_colours.h"

namespace kelmori {
namespace {

using Pixels = TerminalGraphics::Pixels;
using Colours = TerminalGraphics::Colours;

// Each row gives choose_graphics an environment, the terminal's answers and the two command line
// choices, then compares the pixels and colours it picks. The rows fix an order of precedence:
// --colors beats NO_COLOR and COLORTERM, a non-empty NO_COLOR beats COLORTERM, and
// COLORTERM=truecolor or 24bit beats the count from TERM.
TEST(TerminalDetection, TheEnvironmentSetsTheColoursAndTheCommandLineOverrulesIt) {
  struct Case {
    const char* name;
    // NAME=value strings. The loop below adds LANG to every row, so a row leaves it out.
    std::vector<std::string> environment;
    TerminalAnswers answers;
    TerminalOutput format;
    // What --colors asks for; colours_chosen below is what must come out of it.
    TerminalColours colours;
    Pixels pixels;
    Colours colours_chosen;
  };
  constexpr auto kAny = TerminalOutput::Detected;
  constexpr auto kAnyColours = TerminalColours::Detected;
  // A terminal that says it shows sixels. The rows that pass {} instead expect symbols unless
  // --format asks for something else.
  constexpr TerminalAnswers kSixels{.answered = true, .sixels = true, .kitty = false};
  // Two colours alone do not rule out sixels; it matters where they come from. With the same
  // kSixels answers, --colors 2 and NO_COLOR give symbols, while vt100, whose entry has no
  // colours, keeps its sixels.
  const Case cases[] = {
      // The colours of TERM's terminfo entry.
      {"vt100 has none", {"TERM=vt100"}, {}, kAny, kAnyColours, Pixels::Symbols, Colours::Two},
      {"xterm has eight",
       {"TERM=xterm"},
       {},
       kAny,
       kAnyColours,
       Pixels::Symbols,
       Colours::Indexed8},
      {"xterm-256color, without COLORTERM, 256",
       {"TERM=xterm-256color"},
       {},
       kAny,
       kAnyColours,
       Pixels::Symbols,
       Colours::Indexed256},
      {"COLORTERM truecolor",
       {"TERM=xterm-256color", "COLORTERM=truecolor"},
       {},
       kAny,
       kAnyColours,
       Pixels::Symbols,
       Colours::True},
      {"COLORTERM 24bit",
       {"TERM=xterm", "COLORTERM=24bit"},
       {},
       kAny,
       kAnyColours,
       Pixels::Symbols,
       Colours::True},
      {"another COLORTERM",
       {"TERM=xterm", "COLORTERM=yes"},
       {},
       kAny,
       kAnyColours,
       Pixels::Symbols,
       Colours::Indexed8},
      {"--colors full on vt100",
       {"TERM=vt100"},
       {},
       kAny,
       TerminalColours::Full,
       Pixels::Symbols,
       Colours::True},
      {"--colors 16 with COLORTERM",
       {"TERM=xterm", "COLORTERM=truecolor"},
       {},
       kAny,
       TerminalColours::Colours16,
       Pixels::Symbols,
       Colours::Indexed16},
      // NO_COLOR: two colours, the picture in shapes, unless the command line says otherwise.
      {"NO_COLOR",
       {"TERM=xterm-256color", "COLORTERM=truecolor", "NO_COLOR=1"},
       {},
       kAny,
       kAnyColours,
       Pixels::Symbols,
       Colours::Two},
      {"NO_COLOR in a sixel terminal",
       {"TERM=xterm", "NO_COLOR=1"},
       kSixels,
       kAny,
       kAnyColours,
       Pixels::Symbols,
       Colours::Two},
      {"NO_COLOR empty",
       {"TERM=xterm-256color", "NO_COLOR="},
       {},
       kAny,
       kAnyColours,
       Pixels::Symbols,
       Colours::Indexed256},
      {"NO_COLOR and --colors 256",
       {"TERM=xterm", "NO_COLOR=1"},
       kSixels,
       kAny,
       TerminalColours::Colours256,
       Pixels::Sixels,
       Colours::Indexed256},
      {"NO_COLOR and --format sixels",
       {"TERM=xterm", "NO_COLOR=1"},
       {},
       TerminalOutput::Sixels,
       kAnyColours,
       Pixels::Sixels,
       Colours::Two},
      {"--colors 2 in a sixel terminal",
       {"TERM=xterm"},
       kSixels,
       kAny,
       TerminalColours::Two,
       Pixels::Symbols,
       Colours::Two},
      {"vt100 answering sixels",
       {"TERM=vt100"},
       kSixels,
       kAny,
       kAnyColours,
       Pixels::Sixels,
       Colours::Two},
  };
  for (const Case& c : cases) {
    std::vector<std::string> environment = c.environment;
    // A UTF-8 locale in every row, which the check for Unicode characters below depends on.
    environment.emplace_back("LANG=C.UTF-8");
    // Made afresh for each row, so that one row's choices cannot carry over into the next.
    Options options;
    options.terminal_output = c.format;
    options.terminal_colours = c.colours;
    const TerminalGraphics chosen = choose_graphics(options, environment, c.answers);
    // All rows fail at the same few lines, so the name tells which one it was; EXPECT lets the
    // remaining rows still run.
    EXPECT_EQ(chosen.pixels, c.pixels) << c.name;
    EXPECT_EQ(chosen.colours, c.colours_chosen) << c.name;
    EXPECT_EQ(chosen.characters, TerminalGraphics::Characters::Unicode) << c.name;
  }
  // The same TERM=xterm gives Unicode in the loop above, so it is LANG that decides the characters
  // here.
  EXPECT_EQ(choose_graphics({}, {"TERM=xterm", "LANG=C"}, {}).characters,
            TerminalGraphics::Characters::Ascii);
}

TEST(TerminalDetection, TerminfoColoursAndNothingForATypeItDoesNotKnow) {
  EXPECT_EQ(terminfo_colours("xterm-256color"), 256);
  // A known type without colours gives 0, not nullopt, which is kept for a type that is not found.
  // The vt100 row above turns this 0 into Colours::Two.
  EXPECT_EQ(terminfo_colours("vt100"), 0);
  EXPECT_EQ(terminfo_colours("no-such-terminal-kelmori"), std::nullopt);
  EXPECT_EQ(terminfo_colours(""), std::nullopt);
  // The entries looked at go again: the next is looked up as freshly.
  EXPECT_EQ(terminfo_colours("xterm"), 8);
}

}  // namespace
}  // namespace kelmori

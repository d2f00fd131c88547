// SPDX-License-Identifier: MIT
// The terminal host's link to the terminal on its own: what the terminal says of itself when
// asked, and the choice of picture made from it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/command_line/options.h"
#include "host/terminal/graphics_choice.h"

namespace kelmori {
namespace {

using Pixels = TerminalGraphics::Pixels;

TEST(GraphicsChoice, TheTerminalsAnswerBeatsTheGuessFromTermAndTheCommandLineBeatsBoth) {
  struct Case {
    const char* name;
    std::string term;
    TerminalAnswers answers;
    TerminalOutput format;
    Pixels pixels;
  };
  const Case cases[] = {
      {"no answer: TERM's guess", "xterm-kitty", {}, TerminalOutput::Detected, Pixels::Kitty},
      {"no answer: TERM's guess, symbols", "xterm", {}, TerminalOutput::Detected, Pixels::Symbols},
      {"sixels said under TERM=xterm",
       "xterm",
       {true, true, false},
       TerminalOutput::Detected,
       Pixels::Sixels},
      {"kitty before sixels", "xterm", {true, true, true}, TerminalOutput::Detected, Pixels::Kitty},
      {"an answer without either",
       "xterm-kitty",
       {true, false, false},
       TerminalOutput::Detected,
       Pixels::Symbols},
      {"in tmux, where it says so",
       "tmux-256color",
       {true, true, false},
       TerminalOutput::Detected,
       Pixels::Sixels},
      {"--format symbols", "xterm", {true, true, true}, TerminalOutput::Symbols, Pixels::Symbols},
      {"--format sixels", "xterm", {true, false, false}, TerminalOutput::Sixels, Pixels::Sixels},
  };
  for (const Case& c : cases) {
    Options options;
    options.terminal_output = c.format;
    const TerminalGraphics graphics =
        choose_graphics(options, {"TERM=" + c.term, "LANG=C.UTF-8"}, c.answers);
    EXPECT_EQ(graphics.pixels, c.pixels) << c.name;
  }
}

}  // namespace
}  // namespace kelmori

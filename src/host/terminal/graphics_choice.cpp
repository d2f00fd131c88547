// SPDX-License-Identifier: MIT
#include "host/terminal/graphics_choice.h"

#include "host/command_line/options.h"

namespace kelmori {

TerminalGraphics choose_graphics(const Options& options,
                                 const std::vector<std::string>& environment,
                                 const TerminalAnswers& answers) {
  TerminalGraphics graphics = detect_graphics(environment);
  if (answers.answered) {
    // The terminal's own word beats a guess from TERM: xterm started as a VT340 shows sixels
    // under TERM=xterm, and a multiplexer that passes sixels on says so.
    graphics.pixels = answers.kitty    ? TerminalGraphics::Pixels::Kitty
                      : answers.sixels ? TerminalGraphics::Pixels::Sixels
                                       : TerminalGraphics::Pixels::Symbols;
  }
  switch (options.terminal_colours) {
    case TerminalColours::Detected:
      break;
    case TerminalColours::Full:
      graphics.colours = TerminalGraphics::Colours::True;
      break;
    case TerminalColours::Colours256:
      graphics.colours = TerminalGraphics::Colours::Indexed256;
      break;
    case TerminalColours::Colours16:
      graphics.colours = TerminalGraphics::Colours::Indexed16;
      break;
    case TerminalColours::Two:
      graphics.colours = TerminalGraphics::Colours::Two;
      break;
  }
  // Two colours asked for, by --colors 2 or NO_COLOR: the picture in shapes, not in the page's
  // colours.
  const bool no_colour =
      options.terminal_colours == TerminalColours::Two ||
      (options.terminal_colours == TerminalColours::Detected && no_colour_asked(environment));
  if (no_colour) graphics.pixels = TerminalGraphics::Pixels::Symbols;
  switch (options.terminal_output) {
    case TerminalOutput::Detected:
      break;
    case TerminalOutput::Symbols:
      graphics.pixels = TerminalGraphics::Pixels::Symbols;
      break;
    case TerminalOutput::Sixels:
      graphics.pixels = TerminalGraphics::Pixels::Sixels;
      break;
    case TerminalOutput::Kitty:
      graphics.pixels = TerminalGraphics::Pixels::Kitty;
      break;
  }
  return graphics;
}

}  // namespace kelmori

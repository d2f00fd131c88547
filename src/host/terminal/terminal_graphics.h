// SPDX-License-Identifier: MIT
#pragma once
#include <string>
#include <vector>

namespace kelmori {

// How the picture can be drawn on this terminal.
struct TerminalGraphics {
  enum class Pixels { Symbols, Sixels, Kitty };
  // Two: the terminal's own foreground and background only, the picture in shapes.
  enum class Colours { True, Indexed256, Indexed16, Two };
  // The characters it can show: all of Unicode in a UTF-8 locale, else ASCII.
  enum class Characters { Unicode, Ascii };
  Pixels pixels = Pixels::Symbols;
  Colours colours = Colours::Indexed16;
  Characters characters = Characters::Unicode;
};

// What the terminal described by `environment` ("NAME=value" entries: TERM, COLORTERM and the
// variables terminals set of their own) draws, as libchafa's terminal database knows it: kitty
// graphics or sixels where it shows them (never inside tmux or screen, which pass neither on),
// else symbols in true colour where COLORTERM says so or the terminal is known to, else in 256
// or 16 colours; Unicode symbols in a UTF-8 locale, ASCII in any other.
TerminalGraphics detect_graphics(const std::vector<std::string>& environment);

// Whether the locale that `environment` sets (LC_ALL, LC_CTYPE or LANG) writes UTF-8.
bool utf8_locale(const std::vector<std::string>& environment);

// The process's own environment.
std::vector<std::string> process_environment();

}  // namespace kelmori

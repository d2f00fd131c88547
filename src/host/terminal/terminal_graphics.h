// SPDX-License-Identifier: MIT
#pragma once
#include <string>
#include <vector>

namespace kelmori {

// How the picture can be drawn on this terminal.
struct TerminalGraphics {
  enum class Pixels { Symbols, Sixels, Kitty };
  // Two: the terminal's own foreground and background only, the picture in shapes. Eight:
  // the first eight of the terminal's colours, the ones every colour terminal has.
  enum class Colours { True, Indexed256, Indexed16, Indexed8, Two };
  // The characters it can show: all of Unicode in a UTF-8 locale, else ASCII.
  enum class Characters { Unicode, Ascii };
  Pixels pixels = Pixels::Symbols;
  Colours colours = Colours::Indexed16;
  Characters characters = Characters::Unicode;
  friend bool operator==(const TerminalGraphics&, const TerminalGraphics&) = default;
};

// What the terminal described by `environment` ("NAME=value" entries) draws, as far as the
// environment tells. The format as libchafa's terminal database knows TERM and the variables
// terminals set of their own: kitty graphics or sixels where it shows them, never inside tmux
// or screen, which pass neither on; else symbols.
//
// The colours: two where NO_COLOR is set and not empty; else full where COLORTERM is
// truecolor or 24bit; else as many as TERM's terminfo entry has (its `colors`: 2^24 full,
// 256, 16, 8, and two where it has fewer, as vt100); else, where terminfo has no entry for
// TERM, as libchafa's database knows the terminal.
//
// The characters: Unicode in a UTF-8 locale (LC_ALL, LC_CTYPE or LANG), else ASCII.
TerminalGraphics detect_graphics(const std::vector<std::string>& environment);

// Whether `environment` asks for no colour: NO_COLOR set and not empty.
bool no_colour_asked(const std::vector<std::string>& environment);

// Whether the locale that `environment` sets (LC_ALL, LC_CTYPE or LANG) writes UTF-8.
bool utf8_locale(const std::vector<std::string>& environment);

// The process's own environment.
std::vector<std::string> process_environment();

}  // namespace kelmori

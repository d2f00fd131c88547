// SPDX-License-Identifier: MIT
#include "host/terminal/terminal_graphics.h"

#include <chafa.h>

#include <cctype>
#include <memory>

#include "host/terminal/terminfo_colours.h"

// Works out from a list of environment entries which pixel format, colours and characters a
// terminal can take. detect_graphics() first gets a guess from libchafa's database and keeps its
// pixel format, but its colours serve only when NO_COLOR, COLORTERM and terminfo, asked in that
// order, settle nothing. The characters depend on the locale variables alone. The functions share
// no state and read variables from the list they are given; process_environment() makes such a
// list from the running process.
extern char** environ;

namespace kelmori {
namespace {

std::string value_of(const std::vector<std::string>& environment, const std::string& name) {
  for (const std::string& entry : environment) {
    // The equals sign is part of the comparison, so TERM does not match TERMINFO=. The first
    // matching entry wins, and an unset variable reads the same as an empty one.
    if (entry.compare(0, name.size() + 1, name + "=") == 0) return entry.substr(name.size() + 1);
  }
  return {};
}

using Pixels = TerminalGraphics::Pixels;
using Colours = TerminalGraphics::Colours;

// What libchafa's terminal database makes of the environment: the pixels a terminal of that
// kind shows and its colours.
struct ChafaGuess {
  Pixels pixels = Pixels::Symbols;
  Colours colours = Colours::Indexed16;
};

ChafaGuess chafa_guess(const std::vector<std::string>& environment) {
  std::vector<gchar*> envp;
  // These pointers borrow the strings in `environment`, which must stay unchanged until the
  // detection is done. The null after them marks the end, as in environ.
  for (const std::string& entry : environment) envp.push_back(const_cast<gchar*>(entry.c_str()));
  envp.push_back(nullptr);
  const std::unique_ptr<ChafaTermInfo, decltype(&chafa_term_info_unref)> info(
      chafa_term_db_detect(chafa_term_db_get_default(), envp.data()), &chafa_term_info_unref);
  ChafaGuess guess;
  const std::string term = value_of(environment, "TERM");
  // Matching the start of TERM also catches names such as screen-256color and tmux-256color.
  const bool multiplexed = !value_of(environment, "TMUX").empty() || term.rfind("screen", 0) == 0 ||
                           term.rfind("tmux", 0) == 0;
  if (!multiplexed) {
    // Kitty graphics come first, so a terminal with both formats is not given sixels.
    if (chafa_term_info_have_seq(info.get(), CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1)) {
      guess.pixels = Pixels::Kitty;
    } else if (chafa_term_info_have_seq(info.get(), CHAFA_TERM_SEQ_BEGIN_SIXELS)) {
      guess.pixels = Pixels::Sixels;
    }
  }
  if (chafa_term_info_have_seq(info.get(), CHAFA_TERM_SEQ_SET_COLOR_FGBG_DIRECT)) {
    guess.colours = Colours::True;
  } else if (chafa_term_info_have_seq(info.get(), CHAFA_TERM_SEQ_SET_COLOR_FGBG_256)) {
    guess.colours = Colours::Indexed256;
  }
  return guess;
}

// The colours a terminfo entry's `colors` stands for.
Colours colours_of_count(int count) {
  // The largest count comes first and anything between two steps falls to the lower: 88 colours
  // count as 16.
  if (count >= 1 << 24) return Colours::True;
  if (count >= 256) return Colours::Indexed256;
  if (count >= 16) return Colours::Indexed16;
  if (count >= 8) return Colours::Indexed8;
  return Colours::Two;
}

}  // namespace

bool utf8_locale(const std::vector<std::string>& environment) {
  // The first of these that is set names the locale of characters, as setlocale() takes it.
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    std::string locale = value_of(environment, name);
    // An empty variable counts as unset, but the first one with a value decides alone: LC_ALL=C
    // gives false even when LANG is en_US.UTF-8.
    if (locale.empty()) continue;
    // Lower case lets UTF-8 and utf8 spellings both match. The cast is needed because tolower() is
    // undefined for negative values.
    for (char& c : locale) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return locale.find("utf-8") != std::string::npos || locale.find("utf8") != std::string::npos;
  }
  return false;
}

std::vector<std::string> process_environment() {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) environment.emplace_back(*entry);
  return environment;
}

bool no_colour_asked(const std::vector<std::string>& environment) {
  return !value_of(environment, "NO_COLOR").empty();
}

TerminalGraphics detect_graphics(const std::vector<std::string>& environment) {
  const ChafaGuess guess = chafa_guess(environment);
  TerminalGraphics graphics;
  graphics.pixels = guess.pixels;
  const std::string colorterm = value_of(environment, "COLORTERM");
  if (no_colour_asked(environment)) {
    graphics.colours = Colours::Two;
  } else if (colorterm == "truecolor" || colorterm == "24bit") {
    graphics.colours = Colours::True;
  } else if (const std::optional<int> count = terminfo_colours(value_of(environment, "TERM"))) {
    graphics.colours = colours_of_count(*count);
  } else {
    graphics.colours = guess.colours;
  }
  graphics.characters = utf8_locale(environment) ? TerminalGraphics::Characters::Unicode
                                                 : TerminalGraphics::Characters::Ascii;
  return graphics;
}

}  // namespace kelmori

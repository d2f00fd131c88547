// SPDX-License-Identifier: MIT
#include "host/terminal/terminfo_colours.h"

#include <curses.h>
#include <term.h>
#include <unistd.h>

namespace kelmori {

std::optional<int> terminfo_colours(const std::string& term) {
  if (term.empty()) return std::nullopt;
  // setupterm() makes the entry the current terminal: the one that was current is put back.
  TERMINAL* const before = cur_term;
  int error = 0;
  if (setupterm(term.c_str(), STDOUT_FILENO, &error) != OK) {
    set_curterm(before);
    return std::nullopt;
  }
  const int colours = tigetnum(const_cast<char*>("colors"));
  del_curterm(set_curterm(before));
  // -1: the entry has no `colors`; -2 cannot be, it is a number.
  return colours < 0 ? 0 : colours;
}

}  // namespace kelmori

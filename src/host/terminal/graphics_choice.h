// SPDX-License-Identifier: MIT
#pragma once
#include <string>
#include <vector>

#include "host/terminal/terminal_graphics.h"

namespace kelmori {

struct Options;

// What the terminal said of itself when asked at the start.
struct TerminalAnswers {
  bool answered = false;  // it replied to primary attributes, so what it left out it lacks
  bool sixels = false;    // a 4 among its primary attributes
  bool kitty = false;     // it took the kitty graphics query's image
};

// How the picture is drawn: in what the terminal says it shows where it answered (kitty
// graphics, else sixels, else symbols), else as the environment suggests; in the colours the
// environment suggests (see detect_graphics); each as the command line says where it does
// (--format, --colors). Where two colours are asked for (--colors 2, or NO_COLOR without
// --colors), the picture is in symbols unless --format says otherwise.
TerminalGraphics choose_graphics(const Options& options,
                                 const std::vector<std::string>& environment,
                                 const TerminalAnswers& answers);

}  // namespace kelmori

// SPDX-License-Identifier: MIT
#pragma once
#include "host/command_line/options.h"
#include "host/native_session/native_session.h"

namespace kelmori {

// Plays the demo in the terminal on standard input and output: the page on view drawn in the
// terminal at a steady pace, the tune through the sound device, keys read in raw mode. The
// terminal is given back as it was found on every way out. Returns the program's exit code (0
// also for Ctrl+\); after SIGINT, SIGTERM and SIGHUP (or a terminal that hangs up) it
// restores the terminal and throws Interrupted, so the process can end by the signal. Throws
// std::runtime_error where standard input or output is not a terminal, and when writing to it
// fails.
int play_in_terminal(const Options& options, RealTimeStart start);

}  // namespace kelmori

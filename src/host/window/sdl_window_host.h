#pragma once
#include "host/command_line/options.h"

namespace kelmori {

// Plays the demo in a window with sound: the program runs on its own thread, this one pumps the
// window's events and presents the page on view at every refresh. Returns the program's exit
// code; 0 as well when the window is closed. SIGINT, SIGTERM and SIGHUP close the window and
// stop the sound, then throw Interrupted, so that the process can end by the signal. Where no
// window can be opened it says so in one line on stderr and returns 1.
int play_in_window(const Options& options);

}  // namespace kelmori

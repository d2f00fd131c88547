// SPDX-License-Identifier: MIT
#pragma once
#include <stdexcept>
#include <string>

#include "host/command_line/options.h"
#include "host/native_session/native_session.h"

namespace kelmori {

// No window can be shown on this machine: no display server, a video driver that shows
// nothing (offscreen, dummy), or a window that failed to open. Nothing has been played yet.
class NoDisplay : public std::runtime_error {
 public:
  explicit NoDisplay(const std::string& reason);
  // The one line that tells the user, naming --record as the other way to see the demo.
  std::string message() const;
};

// Plays the demo in a window with sound: the window presents the page on view at every
// refresh and hands its keys to the session. Returns the program's exit code; 0 as well when
// the window is closed. SIGINT, SIGTERM and SIGHUP close the window and stop the sound, then
// throw Interrupted, so that the process can end by the signal. Throws NoDisplay where no
// window can be opened.
int play_in_window(const Options& options, RealTimeStart start);

}  // namespace kelmori

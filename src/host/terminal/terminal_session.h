// SPDX-License-Identifier: MIT
#pragma once
#include <termios.h>

namespace kelmori {

// The terminal's size in cells, and in pixels where it reports them (0 where not).
struct TerminalSize {
  int columns = 0, rows = 0;
  int pixel_width = 0, pixel_height = 0;
  friend bool operator==(const TerminalSize&, const TerminalSize&) = default;
};

// The terminal taken over for the demo, and always given back. While taken the terminal is in
// raw mode (every key comes as it is typed, Ctrl+C, Ctrl+\ and Ctrl+Z too, no echo), on its
// alternate screen with the cursor hidden and line wrap off. restore() (and the destructor)
// puts back the settings it found, shows the cursor, resets the colours and leaves the
// alternate screen; take_back() takes it again after a stop. Neither waits more than a moment
// for a terminal that takes nothing: the modes' sequences are written if it takes them. What
// the program writes goes to output(), a descriptor of the terminal that never blocks. A signal
// that ends the process (SIGQUIT, SIGABRT, SIGSEGV and the others whose default is to end it, but
// for SIGINT, SIGTERM and SIGHUP, which the session ends by itself) gives the terminal back first,
// then ends the process as it would have.
class TerminalSession {
 public:
  // Takes over standard input and output. Throws std::runtime_error where they are not a
  // terminal.
  TerminalSession();
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  void restore();
  // Raw mode, the alternate screen, cleared: after restore(), the terminal taken again.
  void take_back();
  TerminalSize size() const;
  // The terminal's output, non-blocking.
  int output() const;
};

// Only calls that are safe in a signal handler; does nothing while no session holds the
// terminal.
void restore_terminal_in_signal_handler();

}  // namespace kelmori

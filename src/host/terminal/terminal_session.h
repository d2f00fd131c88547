#pragma once
#include <termios.h>

namespace kelmori {

// The terminal's size in cells, and in pixels where it reports them (0 where not).
struct TerminalSize {
  int columns = 0, rows = 0;
  int pixel_width = 0, pixel_height = 0;
  friend bool operator==(const TerminalSize&, const TerminalSize&) = default;
};

// The terminal taken over for the demo, and always given back. While alive the terminal is in
// raw mode (every key comes as it is typed, Ctrl+C and Ctrl+\ too, no echo), on its alternate
// screen with the cursor hidden and line wrap off. restore() (and the destructor) puts back
// the settings it found, shows the cursor, resets the colours and leaves the alternate screen;
// restore_terminal_in_signal_handler() does the same from a signal handler.
class TerminalSession {
 public:
  // Takes over standard input and output. Throws std::runtime_error where they are not a
  // terminal.
  TerminalSession();
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  void restore();
  TerminalSize size() const;
};

// Only calls that are safe in a signal handler; does nothing when no session is active.
void restore_terminal_in_signal_handler();

}  // namespace kelmori

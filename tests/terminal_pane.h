#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kelmori::testing {

// One cell of a tmux pane as capture-pane shows it: its character and colours (0xRRGGBB,
// -1 for the terminal's default).
struct PaneCell {
  char32_t symbol = U' ';
  int fg = -1;
  int bg = -1;
};

struct PaneScreen {
  int columns = 0, rows = 0;
  std::vector<PaneCell> cells;  // row by row
  const PaneCell& at(int x, int y) const {
    return cells[static_cast<std::size_t>(y) * columns + x];
  }
  // The row's characters as UTF-8.
  std::string text(int y) const;
};

// Parses `capture-pane -e -p`: SGR colours, which carry over from one line to the next.
PaneScreen parse_capture(const std::string& capture, int columns, int rows);

// The built program in a pane of a tmux server of its own, TERM=xterm-256color,
// COLORTERM=truecolor, no display. A small shell around it saves `stty -g` before and after,
// and the program's exit status, into a scratch folder, and then waits as long as the test's
// process lives, so the pane stays to be looked at and goes should the test die.
class TerminalPane {
 public:
  TerminalPane(const std::string& arguments, int columns = 100, int rows = 40,
               const std::map<std::string, std::string>& env = {});
  ~TerminalPane();
  TerminalPane(const TerminalPane&) = delete;
  TerminalPane& operator=(const TerminalPane&) = delete;

  PaneScreen screen();
  void send_keys(const std::string& keys);
  // The program's process, while it runs.
  std::optional<int> program_pid();
  void resize(int columns, int rows);
  // A tmux format of the pane, such as "#{cursor_flag}".
  std::string format(const std::string& format);

  // Polls what the pane shows until `done` holds; false after `timeout`.
  bool wait_for(const std::function<bool(const PaneScreen&)>& done,
                std::chrono::seconds timeout = std::chrono::seconds(60));
  // What the last wait saw, as text, and what the program said on stderr: for failures.
  std::string last_screen() const;
  // The program's exit status once the shell has it (128 + n after signal n).
  std::optional<int> wait_for_exit(std::chrono::seconds timeout = std::chrono::seconds(60));
  std::string stty_before();
  std::string stty_after();
  std::string stderr_text();

 private:
  std::string tmux(const std::string& arguments);

  PaneScreen m_last;
  std::string m_socket;
  std::filesystem::path m_folder;
  int m_columns, m_rows;
};

}  // namespace kelmori::testing

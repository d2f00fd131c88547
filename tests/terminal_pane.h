// SPDX-License-Identifier: MIT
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
  // The row's characters, ASCII as it is and any other as '#'.
  std::string text(int y) const;
  // The row's characters as UTF-8, as `capture-pane -p` shows them.
  std::string utf8(int y) const;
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
  // The program as a job of an interactive bash with job control, as a user runs it: its
  // `stty -g` before, its exit status and `stty -g` after are taken by commands typed at the
  // prompt (wait_for_exit() types them once the program has ended).
  struct InAShell {};
  TerminalPane(InAShell, const std::string& arguments, int columns = 100, int rows = 40,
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

  // In a shell: whether the program is stopped as a job.
  bool program_stopped();
  // In a shell: types `command` and Enter at its prompt.
  void type_line(const std::string& command);
  // In a shell: `stty -g` typed at the prompt, as the terminal is set there.
  std::optional<std::string> stty_at_the_prompt();
  // The scratch file `name`.
  std::filesystem::path file(const std::string& name) const { return m_folder / name; }

 private:
  std::string tmux(const std::string& arguments);

  std::optional<std::string> wait_for_file(const std::string& name, std::chrono::seconds timeout);

  PaneScreen m_last;
  bool m_in_a_shell = false;
  std::optional<int> m_shell_status;
  std::string m_socket;
  std::filesystem::path m_folder;
  int m_columns, m_rows;
};

}  // namespace kelmori::testing

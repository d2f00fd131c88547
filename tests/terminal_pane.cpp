// SPDX-License-Identifier: MIT
#include "terminal_pane.h"

#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "command_line.h"

namespace kelmori::testing {
namespace {

// Runs a program inside a private tmux server and reads back what its terminal shows, all through
// shell command lines. A TerminalPane constructor makes a scratch folder and starts the session;
// later calls reach it by tmux commands or by files that shell commands leave in that folder.
// Screens come from capture-pane through parse_capture(), which turns escapes and UTF-8 into
// cells. A file that is waited for is written under a .part name and then renamed, so its final
// name stands for finished contents.
std::string quoted(const std::string& text) {
  std::string out = "'";
  // Nothing can be escaped inside single quotes, so a quote closes the string, adds \' and opens
  // it again: it's becomes 'it'\''s'.
  for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string run(const std::string& command) {
  return run_shell(command).output;
}

std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// Decodes one UTF-8 character at `i`, moving past it.
char32_t next_utf8(const std::string& s, std::size_t& i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = byte(i);
  int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
  char32_t value = extra == 3 ? c & 0x07 : extra == 2 ? c & 0x0F : extra == 1 ? c & 0x1F : c;
  ++i;
  // Each further byte adds its low six bits: E2 96 80 goes from 0x2 to 0x96 to 0x2580. Text that
  // ends inside a character stops the loop early.
  for (; extra > 0 && i < s.size(); --extra, ++i) value = value << 6 | (byte(i) & 0x3F);
  return value;
}

void apply_sgr(const std::string& params, int& fg, int& bg) {
  std::vector<int> p;
  std::stringstream in(params);
  std::string item;
  while (std::getline(in, item, ';')) p.push_back(item.empty() ? 0 : std::stoi(item));
  // ESC [ m carries no parameters and means the same as 0, a reset.
  if (p.empty()) p.push_back(0);
  for (std::size_t k = 0; k < p.size(); ++k) {
    const int code = p[k];
    if (code == 0) {
      fg = bg = -1;
    } else if ((code == 38 || code == 48) && k + 4 < p.size() + 0 && p[k + 1] == 2) {
      const int rgb = p[k + 2] << 16 | p[k + 3] << 8 | p[k + 4];
      (code == 38 ? fg : bg) = rgb;
      // Steps over the mode and the three components, which the loop would otherwise read as
      // codes: in 38;2;170;0;0 each 0 would reset both colours.
      k += 4;
    } else if ((code == 38 || code == 48) && k + 2 < p.size() && p[k + 1] == 5) {
      (code == 38 ? fg : bg) = 0x1000000 | p[k + 2];  // a colour number, marked
      k += 2;
    } else if (code == 39) {
      fg = -1;
    } else if (code == 49) {
      bg = -1;
    }
  }
}

// An env(1) command line: no display, but for what `env` sets.
std::string environment_of(const std::map<std::string, std::string>& env) {
  std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY";
  for (const auto& [key, value] : env) command += " " + key + "=" + quoted(value);
  return command;
}

}  // namespace

std::string PaneScreen::text(int y) const {
  std::string out;
  for (int x = 0; x < columns; ++x) {
    const char32_t c = at(x, y).symbol;
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += '#';  // any symbol
    }
  }
  return out;
}

std::string PaneScreen::utf8(int y) const {
  std::string out;
  for (int x = 0; x < columns; ++x) {
    const char32_t c = at(x, y).symbol;
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | c >> 6);
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | c >> 12);
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

PaneScreen parse_capture(const std::string& capture, int columns, int rows) {
  // Cells start as blanks in the default colours, which is what stays where a captured line ends
  // early or is absent.
  PaneScreen screen{columns, rows, std::vector<PaneCell>(static_cast<std::size_t>(columns) * rows)};
  int fg = -1, bg = -1, x = 0, y = 0;
  for (std::size_t i = 0; i < capture.size() && y < rows;) {
    const char c = capture[i];
    if (c == '\n') {
      ++y;
      x = 0;
      ++i;
    } else if (c == '\x1b' && i + 1 < capture.size() && capture[i + 1] == '[') {
      std::size_t end = i + 2;
      while (end < capture.size() && !(capture[end] >= 0x40 && capture[end] <= 0x7e)) ++end;
      if (end < capture.size() && capture[end] == 'm') {
        apply_sgr(capture.substr(i + 2, end - i - 2), fg, bg);
      }
      // Sequences other than m are skipped whole. If the final byte never came, end is the
      // capture's size and this ends the loop.
      i = end + 1;
    } else {
      const char32_t symbol = next_utf8(capture, i);
      // Characters past the last column are dropped here, and the loop's test on y does the same
      // for rows, so the index stays inside cells.
      if (x < columns) screen.cells[static_cast<std::size_t>(y) * columns + x] = {symbol, fg, bg};
      ++x;
    }
  }
  return screen;
}

TerminalPane::TerminalPane(const std::string& arguments, int columns, int rows,
                           const std::map<std::string, std::string>& env)
    : m_columns(columns), m_rows(rows) {
  // The number tells apart the panes of one process, and the pid those of test processes running
  // at once; both go into the socket's name.
  static int count = 0;
  const std::string name = "pane-" + std::to_string(++count);
  m_folder = scratch_path(name);
  std::filesystem::create_directories(m_folder);
  m_socket = "kelmori-test-" + std::to_string(getpid()) + "-" + name;
  const std::string f = m_folder.string();
  const std::string environment = environment_of(env);
  // The order matters: $? is saved before stty can replace it, and status gets its final name
  // last, so whoever sees it can read stty-after too.
  const std::string script = "stty -g > " + f + "/stty-before; " + environment + " " +
                             KELMORI_BINARY + " " + arguments + " 2> " + f + "/stderr; echo $? > " +
                             f + "/status.part; stty -g > " + f + "/stty-after; mv " + f +
                             "/status.part " + f + "/status; while kill -0 " +
                             std::to_string(getpid()) + " 2>/dev/null; do sleep 0.2; done";
  // An empty configuration keeps the user's tmux settings out. The script is quoted twice because
  // two shells read it before sh -c gets it: the one that runs tmux and the one tmux starts for
  // the command.
  tmux("-f /dev/null new-session -d -x " + std::to_string(columns) + " -y " + std::to_string(rows) +
       " -e TERM=xterm-256color -e COLORTERM=truecolor -e LANG=C.UTF-8 " +
       quoted("sh -c " + quoted(script)));
}

TerminalPane::TerminalPane(InAShell, const std::string& arguments, int columns, int rows,
                           const std::map<std::string, std::string>& env)
    : m_in_a_shell(true), m_columns(columns), m_rows(rows) {
  static int count = 0;
  const std::string name = "shell-pane-" + std::to_string(++count);
  m_folder = scratch_path(name);
  std::filesystem::create_directories(m_folder);
  m_socket = "kelmori-test-" + std::to_string(getpid()) + "-" + name;
  tmux("-f /dev/null new-session -d -x " + std::to_string(columns) + " -y " + std::to_string(rows) +
       " -e TERM=xterm-256color -e COLORTERM=truecolor -e LANG=C.UTF-8 -e PS1='$ ' " +
       quoted(environment_of(env) + " bash --norc --noprofile -i"));
  const std::string f = m_folder.string();
  type_line("stty -g > " + f + "/stty-before.part; mv " + f + "/stty-before.part " + f +
            "/stty-before");
  wait_for_file("stty-before", std::chrono::seconds(20));
  type_line(KELMORI_BINARY " " + arguments + " 2> " + f + "/stderr");
}

TerminalPane::~TerminalPane() {
  // The server goes first, so the pane is taken down before its folder is removed. The error_code
  // overload below keeps a failed removal from throwing out of the destructor.
  tmux("kill-server");
  std::error_code ignored;
  std::filesystem::remove_all(m_folder, ignored);
}

std::string TerminalPane::tmux(const std::string& arguments) {
  return run("tmux -u -L " + m_socket + " " + arguments + " 2>/dev/null");
}

PaneScreen TerminalPane::screen() {
  // The size is asked anew each time because resize() may have changed it; with an empty answer
  // the extraction fails at once and the former size stays.
  const std::string size = trimmed(tmux("display-message -p '#{pane_width} #{pane_height}'"));
  std::istringstream in(size);
  in >> m_columns >> m_rows;
  return parse_capture(tmux("capture-pane -e -p"), m_columns, m_rows);
}

// The keys reach the shell unquoted, so one call can list several key names, and the caller must
// quote anything special to a shell.
void TerminalPane::send_keys(const std::string& keys) {
  tmux("send-keys " + keys);
}

std::optional<int> TerminalPane::program_pid() {
  const std::string shell = trimmed(tmux("display-message -p '#{pane_pid}'"));
  if (shell.empty()) return std::nullopt;
  std::istringstream children(read_file("/proc/" + shell + "/task/" + shell + "/children"));
  int pid = 0;
  if (children >> pid) return pid;
  return std::nullopt;
}

void TerminalPane::resize(int columns, int rows) {
  tmux("resize-window -x " + std::to_string(columns) + " -y " + std::to_string(rows));
}

std::string TerminalPane::format(const std::string& format) {
  return trimmed(tmux("display-message -p " + quoted(format)));
}

bool TerminalPane::wait_for(const std::function<bool(const PaneScreen&)>& done,
                            std::chrono::seconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    m_last = screen();
    if (done(m_last)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

std::string TerminalPane::last_screen() const {
  std::string text;
  for (int y = 0; y < m_last.rows; ++y) text += m_last.text(y) + "\n";
  return text + read_file(m_folder / "stderr");
}

std::optional<std::string> TerminalPane::wait_for_file(const std::string& name,
                                                       std::chrono::seconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    // Seeing the name is enough to read the file, since the commands waited for rename it only
    // after writing.
    if (std::filesystem::exists(m_folder / name)) return read_file(m_folder / name);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return std::nullopt;
}

bool TerminalPane::program_stopped() {
  const std::optional<int> pid = program_pid();
  if (!pid) return false;
  // The state follows the command's name, which ends with the last ')'.
  const std::string stat = read_file("/proc/" + std::to_string(*pid) + "/stat");
  const std::size_t end = stat.rfind(')');
  // In "1234 (name) T 1" the state letter stands two places after the ')'; T means stopped by a
  // signal.
  return end != std::string::npos && end + 2 < stat.size() && stat[end + 2] == 'T';
}

void TerminalPane::type_line(const std::string& command) {
  // With -l tmux types the text as it is instead of looking for key names in it, so Enter needs a
  // command of its own.
  tmux("send-keys -l " + quoted(command));
  tmux("send-keys Enter");
}

std::optional<std::string> TerminalPane::stty_at_the_prompt() {
  const std::string f = m_folder.string();
  // A file left by an earlier call would end the wait at once with old settings.
  std::filesystem::remove(m_folder / "stty-prompt");
  type_line("stty -g > " + f + "/stty-prompt.part; mv " + f + "/stty-prompt.part " + f +
            "/stty-prompt");
  const std::optional<std::string> got = wait_for_file("stty-prompt", std::chrono::seconds(20));
  if (!got) return std::nullopt;
  return trimmed(*got);
}

std::optional<int> TerminalPane::wait_for_exit(std::chrono::seconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  if (m_in_a_shell) {
    // The status can be asked for only once: a second echo $? would give that of the commands
    // typed below.
    if (m_shell_status) return m_shell_status;
    while (program_pid()) {
      if (std::chrono::steady_clock::now() >= end) return std::nullopt;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // $? of the job, then the terminal's settings at the prompt.
    const std::string f = m_folder.string();
    // This has to be the first command after the program, since any other would replace $?.
    type_line("echo $? > " + f + "/status.part; stty -g > " + f + "/stty-after; mv " + f +
              "/status.part " + f + "/status");
    const auto left =
        std::chrono::duration_cast<std::chrono::seconds>(end - std::chrono::steady_clock::now());
    // The shell gets at least 5 s to answer even if the program used up the time, so the call may
    // outlast timeout.
    const std::optional<std::string> status =
        wait_for_file("status", std::max(left, std::chrono::seconds(5)));
    if (status) m_shell_status = std::stoi(*status);
    return m_shell_status;
  }
  while (std::chrono::steady_clock::now() < end) {
    if (std::filesystem::exists(m_folder / "status")) {
      return std::stoi(read_file(m_folder / "status"));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return std::nullopt;
}

std::string TerminalPane::stty_before() {
  return trimmed(read_file(m_folder / "stty-before"));
}

// Complete once wait_for_exit() has returned a status, because in both kinds of pane this file is
// written before status appears.
std::string TerminalPane::stty_after() {
  return trimmed(read_file(m_folder / "stty-after"));
}

std::string TerminalPane::stderr_text() {
  return read_file(m_folder / "stderr");
}

}  // namespace kelmori::testing

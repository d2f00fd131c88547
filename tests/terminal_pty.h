// SPDX-License-Identifier: MIT
#pragma once
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kelmori::testing {

// The built program on a pseudo-terminal of its own, read as a terminal emulator would read
// it: what it writes is kept as it comes, and keys can be typed into it. Kitty graphics and
// sixels go through a pseudo-terminal untouched, as they do not through tmux. No display.
class PtyTerminal {
 public:
  struct Size {
    int columns = 100, rows = 40;
    int pixel_width = 1000, pixel_height = 800;
  };
  PtyTerminal(const std::vector<std::string>& arguments,
              const std::map<std::string, std::string>& env, Size size);
  ~PtyTerminal();  // kills the program if it still runs
  PtyTerminal(const PtyTerminal&) = delete;
  PtyTerminal& operator=(const PtyTerminal&) = delete;

  // Reads until `done` holds for all that came so far; false after `timeout`, or when the
  // program closed the terminal.
  bool read_until(const std::function<bool(const std::string&)>& done,
                  std::chrono::milliseconds timeout);
  // Reads whatever comes for `span`; returns how many bytes that was.
  std::size_t read_for(std::chrono::milliseconds span);
  // Reads until nothing came for `quiet`; false if it never went quiet within `timeout`.
  bool read_until_quiet(std::chrono::milliseconds quiet, std::chrono::milliseconds timeout);
  void type(const std::string& bytes);
  // The exit status as a shell reports it (128 + n after signal n), once the program ended.
  std::optional<int> wait_for_exit(std::chrono::seconds timeout);
  // The processor time the program spent, user and system, once it ended.
  double cpu_seconds() const { return m_cpu_seconds; }

  const std::string& output() const { return m_output; }

 private:
  // Reads what there is within `wait`; false once the terminal is closed.
  bool read_some(std::chrono::milliseconds wait);

  pid_t m_pid = -1;
  int m_master = -1;
  std::string m_output;
  std::optional<int> m_status;
  double m_cpu_seconds = 0;
};

}  // namespace kelmori::testing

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
//
// As the far end of a link it may take the bytes at a set rate (as over a slow SSH link) or
// take none (a stalled one), and answer the standard queries as a terminal does: each only
// once it has taken every byte before it.
class PtyTerminal {
 public:
  struct Size {
    int columns = 100, rows = 40;
    int pixel_width = 1000, pixel_height = 800;
  };
  // What it answers: nothing, as a log or a plain pipe would; or, as a terminal, primary
  // attributes (`CSI ? 62 ; 22 c`, with sixels `CSI ? 62 ; 4 ; 22 c`), device status
  // (`CSI 0 n`), the cursor's position (`CSI 1 ; 1 R`), and with kitty graphics the kitty
  // graphics query (`APC G i=31 ; OK ST`, else nothing, as kitty's peers that lack it).
  enum class Answers { None, Plain, Sixels, Kitty };
  struct FarEnd {
    double bytes_per_second = 0;  // 0: as fast as it comes
    Answers answers = Answers::None;
  };
  PtyTerminal(const std::vector<std::string>& arguments,
              const std::map<std::string, std::string>& env, Size size, FarEnd far_end);
  // Read as fast as it comes, answering nothing.
  PtyTerminal(const std::vector<std::string>& arguments,
              const std::map<std::string, std::string>& env, Size size)
      : PtyTerminal(arguments, env, size, FarEnd{}) {}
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
  // Takes nothing more until told otherwise, as a stalled link or a terminal held by its
  // scroll-back.
  void stall(bool stalled) { m_stalled = stalled; }
  // The program's process, for signals.
  pid_t pid() const { return m_pid; }
  // How many queries it answered.
  int answered() const { return m_answered; }
  // The bytes written to it that it has not taken yet, as far as the system says.
  int unread() const;
  // When it took the last byte it took.
  std::chrono::steady_clock::time_point last_byte_at() const { return m_last_byte_at; }
  // The exit status as a shell reports it (128 + n after signal n), once the program ended.
  std::optional<int> wait_for_exit(std::chrono::milliseconds timeout);
  // The processor time the program spent, user and system, once it ended.
  double cpu_seconds() const { return m_cpu_seconds; }

  const std::string& output() const { return m_output; }

 private:
  // Reads what there is within `wait`; false once the terminal is closed.
  bool read_some(std::chrono::milliseconds wait);
  // Answers the queries among the bytes taken since the last call.
  void answer_queries();

  pid_t m_pid = -1;
  int m_master = -1;
  std::string m_output;
  FarEnd m_far_end;
  bool m_stalled = false;
  std::chrono::steady_clock::time_point m_credit_since = std::chrono::steady_clock::now();
  double m_credit = 0;          // bytes it may take now, at its rate
  std::size_t m_looked_at = 0;  // the output up to here was looked at for queries
  int m_answered = 0;
  std::chrono::steady_clock::time_point m_last_byte_at{};
  std::optional<int> m_status;
  double m_cpu_seconds = 0;
};

}  // namespace kelmori::testing

// SPDX-License-Identifier: MIT
#pragma once
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace kelmori {

// Writes to the terminal on a thread of its own, one screen update at a time, so that a slow
// terminal or link holds up only this thread: an update has gone out once the terminal has
// read all of it, and until then the host takes no new one (it drops frames), and the demo's
// clock never waits. A failed write is kept
// as the error to report; nothing more is written after it.
class TerminalWriter {
 public:
  explicit TerminalWriter(int fd);
  ~TerminalWriter();  // waits for what is being written
  TerminalWriter(const TerminalWriter&) = delete;
  TerminalWriter& operator=(const TerminalWriter&) = delete;

  // Whether the last update has gone out and another can be given.
  bool idle();
  // Hands over an update (when idle); `bytes` is left empty.
  void write(std::string& bytes);
  // Waits until the last update has gone out.
  void drain();
  // The errno of the failed write, 0 while none failed.
  int error();
  // Every byte written so far.
  std::uint64_t bytes_written();

 private:
  void run();

  const int m_fd;
  const bool m_is_terminal;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::string m_pending;  // the update being written
  bool m_busy = false;
  bool m_stop = false;
  int m_error = 0;
  std::uint64_t m_written = 0;
  std::thread m_thread;
};

}  // namespace kelmori

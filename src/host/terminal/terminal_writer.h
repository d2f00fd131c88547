// SPDX-License-Identifier: MIT
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace kelmori {

// Writes to the terminal on a thread of its own, one screen update at a time, so that a slow
// terminal or link holds up only this thread: until an update has gone out the host takes no
// new one (it drops frames), and the demo's clock never waits. The descriptor is non-blocking,
// so that the thread is never stuck in a write either: an update the terminal does not take
// can be abandoned at once. A failed write is kept as the error to report; nothing more is
// written after it.
class TerminalWriter {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  explicit TerminalWriter(int fd);
  ~TerminalWriter();  // abandons what is left of the update being written
  TerminalWriter(const TerminalWriter&) = delete;
  TerminalWriter& operator=(const TerminalWriter&) = delete;

  // Whether the last update has gone out and another can be given.
  bool idle();
  // Hands over an update (when idle); `bytes` is left empty.
  void write(std::string& bytes);
  // Waits until the last update has gone out, or until `deadline`; whether it went.
  bool drain(TimePoint deadline);
  // What is left of the update being written is dropped.
  void abandon();
  // The update goes out, unless `deadline` comes first or the terminal takes nothing for
  // `stalled`: then what is left of it is dropped. Whether it went out.
  bool finish(TimePoint deadline, std::chrono::milliseconds stalled);
  // The errno of the failed write, 0 while none failed.
  int error();
  // Every byte written so far.
  std::uint64_t bytes_written();

 private:
  void run();
  // Waits until the descriptor takes more, or the thread is woken; false once it is to stop
  // writing the update.
  bool wait_for_room(std::unique_lock<std::mutex>& lock);

  const int m_fd;
  int m_wake[2] = {-1, -1};  // a byte in it wakes the thread from waiting for room
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::string m_pending;  // the update being written
  bool m_busy = false;
  bool m_abandon = false;
  bool m_stop = false;
  int m_error = 0;
  std::uint64_t m_written = 0;
  std::thread m_thread;
};

}  // namespace kelmori

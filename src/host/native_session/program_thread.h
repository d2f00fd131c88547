// SPDX-License-Identifier: MIT
#pragma once
#include <atomic>
#include <exception>
#include <functional>
#include <thread>

namespace kelmori {

// The demo's own thread on a native real-time host: runs `program` (the session's, again from
// its start after each seek), and once it has ended calls `ended` from that thread, so the
// host's loop can wake and finish.
class ProgramThread {
 public:
  ProgramThread(std::function<int()> program, std::function<void()> ended);
  ~ProgramThread();
  ProgramThread(const ProgramThread&) = delete;
  ProgramThread& operator=(const ProgramThread&) = delete;

  bool ended() const { return m_ended; }
  // Waits for the program's end; rethrows what escaped it.
  int join();

 private:
  void run();

  std::function<int()> m_program;
  std::function<void()> m_on_ended;
  int m_exit_code = 0;
  std::exception_ptr m_failure;
  std::atomic<bool> m_ended{false};
  std::thread m_thread;
};

}  // namespace kelmori

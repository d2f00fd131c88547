// SPDX-License-Identifier: MIT
#pragma once
#include <exception>

namespace kelmori {

// Thrown where a recording notices that it was asked to stop (Ctrl+C, a hang-up or a
// termination request), so that it can unwind and remove what it had begun to write.
class Interrupted : public std::exception {
 public:
  explicit Interrupted(int signal) : m_signal(signal) {}
  int signal() const { return m_signal; }
  const char* what() const noexcept override { return "interrupted"; }

 private:
  int m_signal;
};

// While alive, SIGINT, SIGTERM and SIGHUP only set a flag that throw_if_interrupted() turns
// into Interrupted. A second signal ends the process at once, removing the file named by
// remove_on_second_signal() first. SIGXFSZ is ignored, so that a write past a file size limit
// fails like any other.
class InterruptGuard {
 public:
  InterruptGuard();
  ~InterruptGuard();
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;
};

void throw_if_interrupted();
// The signal that asked to stop, or 0 while none has.
int pending_interrupt();

// A function to run, before the process ends, on a second signal; only calls that are safe in
// a signal handler (write, tcsetattr). nullptr for none.
void run_on_second_signal(void (*last_words)());

// The file to remove should the process be ended by a second signal; nullptr for none. The
// text is copied.
void remove_on_second_signal(const char* path);

// Ends the process the way the signal would have, so that the shell sees the cause.
[[noreturn]] void die_of_signal(int signal);

}  // namespace kelmori

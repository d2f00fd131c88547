// SPDX-License-Identifier: MIT
#pragma once
#include <condition_variable>
#include <functional>

#include "host/session/program_sleep.h"

namespace kelmori {

// How the program sleeps on a native host, on a thread of its own: on a condition variable
// that the host's thread and the sound's notify.
class ThreadSleep : public ProgramSleep {
 public:
  // `machine_now` is the machine's steady clock, which sleeps are timed on; where it is not
  // the steady clock itself (a held clock), a sleep lasts as long as that clock has to go.
  explicit ThreadSleep(std::function<TimePoint()> machine_now = &std::chrono::steady_clock::now);

  void sleep(std::unique_lock<std::mutex>& lock, std::optional<TimePoint> until) override;
  void wake() override;

 private:
  std::function<TimePoint()> m_machine_now;
  std::condition_variable m_changed;
};

}  // namespace kelmori

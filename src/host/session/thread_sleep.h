#pragma once
#include <condition_variable>

#include "host/session/program_sleep.h"

namespace kelmori {

// How the program sleeps on a native host, on a thread of its own: on a condition variable
// that the host's thread and the sound's notify.
class ThreadSleep : public ProgramSleep {
 public:
  void sleep(std::unique_lock<std::mutex>& lock, std::optional<TimePoint> until) override;
  void wake() override;

 private:
  std::condition_variable m_changed;
};

}  // namespace kelmori

// SPDX-License-Identifier: MIT
#include "host/native_session/thread_sleep.h"

namespace kelmori {

ThreadSleep::ThreadSleep(std::function<TimePoint()> machine_now)
    : m_machine_now(std::move(machine_now)) {}

void ThreadSleep::sleep(std::unique_lock<std::mutex>& lock, std::optional<TimePoint> until) {
  if (until) {
    // A hold that begins during the sleep ends it early at the worst; the caller looks again.
    m_changed.wait_until(lock, std::chrono::steady_clock::now() + (*until - m_machine_now()));
  } else {
    m_changed.wait(lock);
  }
}

void ThreadSleep::wake() {
  m_changed.notify_all();
}

}  // namespace kelmori

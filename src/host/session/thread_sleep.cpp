/*
 * Blocked waits release the caller's lock and may end spuriously, so callers must recheck their
 * condition.
 */
#include "host/session/thread_sleep.h"

namespace kelmori {

void ThreadSleep::sleep(std::unique_lock<std::mutex>& lock, std::optional<TimePoint> until) {
  if (until) {
    m_changed.wait_until(lock, *until);
  } else {
    m_changed.wait(lock);
  }
}

void ThreadSleep::wake() {
  m_changed.notify_all();
}

}  // namespace kelmori

// SPDX-License-Identifier: MIT
#pragma once
#include <chrono>
#include <functional>
#include <mutex>

namespace kelmori {

// A native host's one source of the demo's time: the steady clock, less the time the process
// was held (stopped by job control). While held it stands still, so the demo, its pauses and
// the music's timing go on afterwards from the moment the hold began, with no catch-up.
class HoldableClock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  using Source = std::function<TimePoint()>;

  // On `source` (the steady clock; a test's own time).
  explicit HoldableClock(Source source = &std::chrono::steady_clock::now);

  TimePoint now() const;
  // Holding twice, or releasing what is not held, changes nothing.
  void hold();
  void release();
  bool held() const;

 private:
  Source m_source;
  mutable std::mutex m_mutex;
  bool m_held = false;
  TimePoint m_held_since{};                  // source time when the hold began
  std::chrono::nanoseconds m_held_total{0};  // source time held before that
};

}  // namespace kelmori

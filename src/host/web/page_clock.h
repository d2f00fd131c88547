// SPDX-License-Identifier: MIT
#pragma once
#include <chrono>

namespace kelmori {

// The page's one source of time: the browser's monotonic clock, less the time the page was
// held. While the tab is hidden (or a test holds the page) the demo's clock stands still, so
// the demo goes on from the same moment afterwards, with no catch-up.
class PageClock {
 public:
  enum class Hold : unsigned { Hidden = 1, Test = 2 };

  // Milliseconds of the page's time since the page started.
  double now_ms() const;
  // As a steady clock, for TickClock.
  std::chrono::steady_clock::time_point steady_now() const;

  void hold(Hold why, bool on);
  bool held() const { return m_holds != 0; }
  bool held(Hold why) const { return (m_holds & static_cast<unsigned>(why)) != 0; }

 private:
  unsigned m_holds = 0;
  double m_held_since = 0;  // browser time when the holding began
  double m_held_total = 0;  // browser time held before that
};

}  // namespace kelmori

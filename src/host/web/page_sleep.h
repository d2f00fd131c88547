// SPDX-License-Identifier: MIT
#pragma once
#include <cstdint>

#include "host/session/program_sleep.h"
#include "host/web/page_clock.h"

namespace kelmori {

// How the program sleeps on the page, where it holds the page's only thread: it gives the page
// back to the browser through Asyncify until the page wakes it (an animation frame, a key, a
// gesture, a change of visibility) or a timer does. While the page is held (a hidden tab, a
// test) the program sleeps on, so its clock and its pictures stand still together. Unpaced
// (--fps max) the program draws in stretches of a few milliseconds and rests between them, so
// that the browser keeps most of its thread for input, pictures and sound.
class PageSleep : public ProgramSleep {
 public:
  explicit PageSleep(PageClock& clock) : m_clock(clock) {}

  void sleep(std::unique_lock<std::mutex>& lock, std::optional<TimePoint> until) override;
  void wake() override;
  void page_copied(std::unique_lock<std::mutex>& lock, std::int64_t counts, bool paced) override;

  // A test holds the page (PageClock::Hold::Test) at the first page copy at or after this
  // moment, in timer counts since program start.
  void hold_at(std::int64_t counts) { m_hold_at = counts; }

 private:
  // Sleeps on while the page is held.
  void while_held();
  // Unpaced: after a stretch of drawing, the rest that keeps the program's share of the
  // thread.
  void rest();

  PageClock& m_clock;
  double m_awake_since_ms = 0;  // when the program last had the thread back
  std::int64_t m_hold_at = -1;
};

}  // namespace kelmori

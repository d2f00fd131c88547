// SPDX-License-Identifier: MIT
#include "host/web/page_clock.h"

#include <emscripten/emscripten.h>

namespace kelmori {

// During a hold the browser's time is frozen at m_held_since, so the result stands still and goes
// on from there at release.
double PageClock::now_ms() const {
  const double browser = held() ? m_held_since : emscripten_get_now();
  return browser - m_held_total;
}

std::chrono::steady_clock::time_point PageClock::steady_now() const {
  const auto ns = static_cast<std::chrono::nanoseconds::rep>(now_ms() * 1e6);
  return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(ns));
}

void PageClock::hold(Hold why, bool on) {
  const bool was_held = held();
  const auto bit = static_cast<unsigned>(why);
  m_holds = on ? (m_holds | bit) : (m_holds & ~bit);
  // Overlapping holds count once: Hidden from 100 to 300 and Test from 200 to 500 add 400 ms.
  if (!was_held && held()) m_held_since = emscripten_get_now();
  if (was_held && !held()) m_held_total += emscripten_get_now() - m_held_since;
}

}  // namespace kelmori

// SPDX-License-Identifier: MIT
#include "host/native_session/holdable_clock.h"

namespace kelmori {

// Gives the source's time less the time spent held, with one mutex keeping each reading and change
// whole.
HoldableClock::HoldableClock(Source source) : m_source(std::move(source)) {}

HoldableClock::TimePoint HoldableClock::now() const {
  std::lock_guard lock(m_mutex);
  return (m_held ? m_held_since : m_source()) - m_held_total;
}

void HoldableClock::hold() {
  std::lock_guard lock(m_mutex);
  if (m_held) return;
  m_held = true;
  m_held_since = m_source();
}

void HoldableClock::release() {
  std::lock_guard lock(m_mutex);
  if (!m_held) return;
  m_held = false;
  // With no earlier hold, held at 10 s and released at 14 s adds 4 s: now() continues from 10 s.
  m_held_total += m_source() - m_held_since;
}

bool HoldableClock::held() const {
  std::lock_guard lock(m_mutex);
  return m_held;
}

}  // namespace kelmori

// SPDX-License-Identifier: MIT
#include "host/sound/tick_clock.h"

#include <algorithm>

#include "runtime/timing.h"

namespace kelmori {

TickClock::TickClock(SteadyNow steady_now)
    : m_steady_now(std::move(steady_now)), m_origin(m_steady_now()) {}

std::int64_t TickClock::steady_counts() const {
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::nanoseconds>(m_steady_now() - m_origin);
  // Split into seconds and the rest so a day of nanoseconds times 1193180 cannot overflow.
  const std::int64_t ns = std::max<std::int64_t>(elapsed.count(), 0);
  constexpr std::int64_t kNs = 1'000'000'000;
  return ns / kNs * kTimerHz + ns % kNs * kTimerHz / kNs;
}

std::int64_t TickClock::reading_locked() {
  const std::int64_t value = m_music_leads ? m_music_counts : steady_counts() + m_steady_offset;
  m_last = std::max(m_last, value);
  return m_last;
}

std::int64_t TickClock::counts() {
  std::lock_guard lock(m_mutex);
  return reading_locked();
}

void TickClock::music_tick(std::int64_t index, bool playing) {
  std::lock_guard lock(m_mutex);
  if (!m_music_leads) {
    if (!playing) return;
    m_music_origin = reading_locked();
    m_music_origin_index = index;
    m_music_counts = m_music_origin;
    m_music_leads = true;
    return;
  }
  m_music_counts = m_music_origin + (index - m_music_origin_index) * kCountsPerMusicTick;
  if (!playing) {
    // The steady clock goes on from the music's reading.
    m_music_leads = false;
    m_steady_offset = m_music_counts - steady_counts();
  }
}

void TickClock::restart_at(std::int64_t counts) {
  std::lock_guard lock(m_mutex);
  m_music_leads = false;
  m_steady_offset = counts - steady_counts();
  m_last = counts;
}

TickClock::SteadyClock::time_point TickClock::steady_time_of(std::int64_t target) {
  // Capped at a second: callers look again by then.
  const std::int64_t ahead = std::clamp<std::int64_t>(target - counts(), 0, kTimerHz);
  return m_steady_now() +
         std::chrono::nanoseconds((ahead * 1'000'000'000 + kTimerHz - 1) / kTimerHz);
}

}  // namespace kelmori

// SPDX-License-Identifier: MIT
#include "host/sound/tick_clock.h"

#include <algorithm>

#include "runtime/timing.h"

namespace kelmori {

// Turns steady time into timer counts, handing the lead to music ticks while a tune plays.
// counts() reads whichever source leads, music_tick switches the lead, and restart_at moves the
// reading elsewhere. The paced reading runs beside it and ignores music. Public readers lock the
// mutex themselves, so none may be called with it held.
TickClock::TickClock(SteadyNow steady_now)
    : m_steady_now(std::move(steady_now)), m_origin(m_steady_now()) {}

std::int64_t TickClock::steady_counts() const {
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::nanoseconds>(m_steady_now() - m_origin);
  // Split into seconds and the rest so a day of nanoseconds times 1193180 cannot overflow.
  const std::int64_t ns = std::max<std::int64_t>(elapsed.count(), 0);
  constexpr std::int64_t kNs = 1'000'000'000;
  // For 1.5 s: 1193180 + 500000000 * 1193180 / 1000000000 = 1789770.
  return ns / kNs * kTimerHz + ns % kNs * kTimerHz / kNs;
}

std::int64_t TickClock::reading_locked() {
  const std::int64_t value = m_music_leads
                                 ? m_music_counts
                                 : m_steady_reading + m_speed.demo(steady_counts() - m_steady_base);
  // A source that falls behind is held at the last reading until it catches up.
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
    // Music joins at the current reading, so the handover makes no jump; two ticks later the
    // reading is 4096 counts on.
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
    m_steady_base = steady_counts();
    m_steady_reading = m_music_counts;
  }
}

void TickClock::restart_at(std::int64_t counts, PlaySpeed speed) {
  std::lock_guard lock(m_mutex);
  const std::int64_t steady = steady_counts();
  // Banks the time elapsed at the old speed before m_speed changes, or it would be recounted at
  // the new one.
  m_paced_reading += m_speed.demo(steady - m_paced_base);
  m_paced_base = steady;
  m_speed = speed;
  m_music_leads = false;
  m_steady_base = steady;
  m_steady_reading = counts;
  // Assigned rather than maximised, since a higher old value would block going back.
  m_last = counts;
}

namespace {

// Steady time for `ahead` counts of the demo's time at `speed`, rounded up, capped at a second
// (callers look again by then).
std::chrono::nanoseconds steady_time_for(std::int64_t ahead, PlaySpeed speed) {
  const std::int64_t demo = std::clamp<std::int64_t>(ahead, 0, 4 * kTimerHz);
  // Rounded up so a sleeper does not wake short of its target: 5 counts at speed 2/1 take 3, not
  // 2.
  const std::int64_t played = (demo * speed.den() + speed.num() - 1) / speed.num();
  const std::int64_t capped = std::min<std::int64_t>(played, kTimerHz);
  return std::chrono::nanoseconds((capped * 1'000'000'000 + kTimerHz - 1) / kTimerHz);
}

}  // namespace

TickClock::SteadyClock::time_point TickClock::steady_time_of(std::int64_t target) {
  const std::int64_t ahead = target - counts();
  return m_steady_now() + steady_time_for(ahead, speed());
}

std::int64_t TickClock::paced_counts() {
  std::lock_guard lock(m_mutex);
  return m_paced_reading + m_speed.demo(steady_counts() - m_paced_base);
}

TickClock::SteadyClock::time_point TickClock::steady_time_of_paced(std::int64_t target) {
  const std::int64_t ahead = target - paced_counts();
  return m_steady_now() + steady_time_for(ahead, speed());
}

PlaySpeed TickClock::speed() {
  std::lock_guard lock(m_mutex);
  return m_speed;
}

}  // namespace kelmori

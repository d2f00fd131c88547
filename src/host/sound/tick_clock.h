// SPDX-License-Identifier: MIT
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>

#include "host/timeline/play_speed.h"

namespace kelmori {

// The emulated timer on real time: counts of 1/1193180 s since program start. It follows the
// steady clock, except while music plays: then it follows the music ticks, 2048 counts each,
// counted wherever the sound is made (the audio device's sample clock). So 32 music ticks make
// one system tick, as on the original machine, and a pause right after the tune lasts its ticks
// on the same clock that timed the tune. When the music stops, the steady clock takes over
// from the music's reading. Readings never go back.
class TickClock {
 public:
  using SteadyClock = std::chrono::steady_clock;
  using SteadyNow = std::function<SteadyClock::time_point()>;

  explicit TickClock(SteadyNow steady_now = &SteadyClock::now);

  // The reading now.
  std::int64_t counts();
  // From the sound side, after music tick `index` (counted from any origin, one apart): does
  // music play after it?
  void music_tick(std::int64_t index, bool playing);
  // The program starts again at another moment of its time: the reading is `counts` now and
  // follows the steady clock from there at `speed` until music plays. The one reading that
  // goes back.
  void restart_at(std::int64_t counts, PlaySpeed speed = {});
  // When, on the steady clock, the reading will reach `target` at its normal pace.
  SteadyClock::time_point steady_time_of(std::int64_t target);
  // The steady clock at the speed, in timer counts from the start: it never goes back, also
  // across a change of speed, for music ticks made without a sound device.
  std::int64_t paced_counts();
  // When, on the steady clock, paced_counts() will reach `target`.
  SteadyClock::time_point steady_time_of_paced(std::int64_t target);
  PlaySpeed speed();
  // Steady time since program start, in timer counts.
  std::int64_t steady_counts() const;
  SteadyClock::time_point origin() const { return m_origin; }
  // The steady clock it follows, now.
  SteadyClock::time_point steady_now() const { return m_steady_now(); }

 private:
  std::int64_t reading_locked();

  SteadyNow m_steady_now;
  SteadyClock::time_point m_origin;
  std::mutex m_mutex;
  PlaySpeed m_speed{};
  // While the steady clock leads, the reading is m_steady_reading at m_steady_base steady
  // counts, going on at the speed.
  std::int64_t m_steady_base = 0;
  std::int64_t m_steady_reading = 0;
  // paced_counts() was m_paced_reading at m_paced_base steady counts.
  std::int64_t m_paced_base = 0;
  std::int64_t m_paced_reading = 0;
  bool m_music_leads = false;
  std::int64_t m_music_origin = 0;  // the reading at the music's first tick
  std::int64_t m_music_origin_index = 0;
  std::int64_t m_music_counts = 0;
  std::int64_t m_last = 0;  // the highest reading given out
};

}  // namespace kelmori

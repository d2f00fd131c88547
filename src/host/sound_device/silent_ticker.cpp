// SPDX-License-Identifier: MIT
#include "host/sound_device/silent_ticker.h"

#include <chrono>

#include "runtime/timing.h"

namespace kelmori {

SilentTicker::SilentTicker(TickClock& clock, MusicDrive& drive)
    : m_clock(clock), m_drive(drive), m_thread([this] { run(); }) {}

SilentTicker::~SilentTicker() {
  {
    std::lock_guard lock(m_mutex);
    m_stop = true;
  }
  m_stop_requested.notify_all();
  m_thread.join();
}

void SilentTicker::run() {
  using namespace std::chrono;
  // Music tick m falls at m * 2048 timer counts of the steady clock at the play speed, on the
  // system tick's grid.
  std::int64_t index = m_clock.paced_counts() / kCountsPerMusicTick + 1;
  std::unique_lock lock(m_mutex);
  while (!m_stop) {
    const std::int64_t counts = index * kCountsPerMusicTick;
    // The clock may be held (the process stopped): what it has to go, on the steady clock.
    const auto wake_at =
        steady_clock::now() + (m_clock.steady_time_of_paced(counts) - m_clock.steady_now());
    if (m_stop_requested.wait_until(lock, wake_at, [&] { return m_stop; })) break;
    // Every tick that is due, in order, then one wake-up.
    // Nothing is heard, so a resume at another moment keeps this grid.
    m_drive.take_resume();
    const std::int64_t now = m_clock.paced_counts() / kCountsPerMusicTick;
    for (; index <= now; ++index) m_drive.tick(index);
    m_drive.ticks_done();
  }
}

}  // namespace kelmori

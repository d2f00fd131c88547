// SPDX-License-Identifier: MIT
#include "host/web/page_sleep.h"

#include <algorithm>
#include <chrono>

#include "host/web/page_bridge.h"

namespace kelmori {
namespace {

// Unpaced, the program draws this long at a stretch before it rests ...
constexpr double kUnpacedStretchMs = 5;
// ... and has at most this share of the page's time, the rest for the browser: the input, the
// animation frames that show the pictures, the sound.
constexpr double kUnpacedShare = 0.2;
// Below this, a timer's delay is too coarse for a frame slot: turns of the event loop instead.
constexpr double kTimerGrainMs = 4;

}  // namespace

void PageSleep::while_held() {
  while (m_clock.held()) page::sleep_until_woken();
}

void PageSleep::sleep(std::unique_lock<std::mutex>& lock, std::optional<TimePoint> until) {
  // The page's side locks the machine while the program sleeps.
  lock.unlock();
  if (until && !m_clock.held()) {
    const double left_ms =
        std::chrono::duration<double, std::milli>(*until - m_clock.steady_now()).count();
    if (left_ms > kTimerGrainMs) {
      page::sleep_at_most(left_ms - kTimerGrainMs / 2);
    } else {
      page::yield();
    }
  } else {
    page::sleep_until_woken();
  }
  while_held();
  m_awake_since_ms = m_clock.now_ms();
  lock.lock();
}

void PageSleep::wake() {
  page::wake();
}

void PageSleep::rest() {
  // A stretch counts from the program's last sleep here; one that began elsewhere (the wait for
  // the start) counts as two. The rest is one timer's, which neither an animation frame nor a
  // key cuts short: each waking would cost the program's whole stack unwound and rewound.
  const double worked_ms = std::min(m_clock.now_ms() - m_awake_since_ms, 2 * kUnpacedStretchMs);
  page::rest(worked_ms * (1 - kUnpacedShare) / kUnpacedShare);
  while_held();
}

void PageSleep::page_copied(std::unique_lock<std::mutex>& lock, std::int64_t counts, bool paced) {
  if (m_hold_at >= 0 && counts >= m_hold_at) {
    m_hold_at = -1;
    m_clock.hold(PageClock::Hold::Test, true);
  }
  const bool rest_now = !paced && m_clock.now_ms() - m_awake_since_ms >= kUnpacedStretchMs;
  if (!rest_now && !m_clock.held()) return;
  lock.unlock();
  if (rest_now) rest();
  while_held();
  m_awake_since_ms = m_clock.now_ms();
  lock.lock();
}

}  // namespace kelmori

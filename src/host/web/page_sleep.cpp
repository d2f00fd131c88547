#include "host/web/page_sleep.h"

#include <chrono>

#include "host/web/page_bridge.h"

namespace kelmori {
namespace {

// With --fps max the program still gives the page back this often, so it can show frames.
constexpr double kUnthrottledTurnMs = 8;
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
  lock.lock();
}

void PageSleep::wake() {
  page::wake();
}

void PageSleep::page_copied(std::unique_lock<std::mutex>& lock, std::int64_t counts, bool paced) {
  if (m_hold_at >= 0 && counts >= m_hold_at) {
    m_hold_at = -1;
    m_clock.hold(PageClock::Hold::Test, true);
  }
  const bool turn = !paced && m_clock.now_ms() - m_last_turn_ms >= kUnthrottledTurnMs;
  if (!turn && !m_clock.held()) return;
  lock.unlock();
  if (turn) page::yield();
  while_held();
  m_last_turn_ms = m_clock.now_ms();
  lock.lock();
}

}  // namespace kelmori

// SPDX-License-Identifier: MIT
#include "host/session/real_time_machine.h"

#include <chrono>
#include <utility>

#include "runtime/program_end.h"
#include "runtime/timing.h"

namespace kelmori {
namespace {

using namespace std::chrono;

}  // namespace

RealTimeMachine::RealTimeMachine(const Settings& settings, ProgramSleep& sleep)
    : m_pacing(settings.pacing),
      m_fps(settings.fps),
      m_speed(settings.speed),
      m_sleep(sleep),
      m_clock(settings.steady_now),
      m_drive(
          m_clock, [this] { after_music_tick(); }, [this] { wake(); }),
      m_start_time_of_day(settings.start_time_of_day) {
  m_clock.restart_at(0, m_speed);
  m_drive.set_speed(m_speed);
}

std::int64_t RealTimeMachine::system_ticks() {
  return m_clock.counts() / kCountsPerSystemTick;
}

void RealTimeMachine::throw_if_closed() const {
  if (m_closed) throw ProgramEnd(ProgramEnd::Reason::HostClosed, 0);
}

Control RealTimeMachine::take_control() {
  std::lock_guard lock(m_mutex);
  throw_if_closed();
  return m_keys.take_control();
}

std::optional<int> RealTimeMachine::read_key() {
  std::lock_guard lock(m_mutex);
  return m_keys.read();
}

void RealTimeMachine::flush_keys() {
  std::lock_guard lock(m_mutex);
  m_keys.flush();
}

Woken RealTimeMachine::wait(const std::function<bool()>& done, WakeOn wake) {
  std::unique_lock lock(m_mutex);
  const std::uint64_t key_downs = m_keys.key_downs();
  // The sound's side looks at `done` after each music tick while this wait lasts.
  struct Pending {
    RealTimeMachine& machine;
    std::unique_lock<std::mutex>& lock;
    ~Pending() {
      if (!lock.owns_lock()) lock.lock();
      machine.m_waiting_for = nullptr;
    }
  } pending{*this, lock};
  m_waiting_for = wake != WakeOn::Key ? &done : nullptr;
  m_done_after_tick = false;
  for (;;) {
    throw_if_closed();
    if (m_cut_short || m_done_after_tick) return Woken::Done;
    if (m_keys.control_pending()) return Woken::Control;
    const std::uint64_t events = m_events;
    if (wake != WakeOn::Key) {
      // `done` reads the clock and the music player, which have locks of their own.
      lock.unlock();
      const bool finished = done();
      lock.lock();
      if (finished) return Woken::Done;
    }
    if (wake != WakeOn::Done && m_keys.key_downs() != key_downs) return Woken::Key;
    if (m_events != events) continue;
    // Asleep until the next system tick, or until a music tick, a key or the host wakes us.
    const std::int64_t next_tick =
        (m_clock.counts() / kCountsPerSystemTick + 1) * kCountsPerSystemTick;
    m_sleep.sleep(lock, m_clock.steady_time_of(next_tick));
  }
}

void RealTimeMachine::wait_for_slot(std::unique_lock<std::mutex>& lock,
                                    ProgramSleep::TimePoint until,
                                    const std::function<bool()>& over) {
  while (!m_closed && !m_cut_short && !over() && m_clock.steady_now() < until) {
    m_sleep.sleep(lock, until);
  }
}

void RealTimeMachine::wait_for_demo_slot(std::unique_lock<std::mutex>& lock) {
  // The demo draws as many frames a second of its own time as at speed 1, so X times as many
  // a second of the wall clock: at 1/2 a 60 Hz display shows each frame twice, at 2 every
  // other one. The slots are the demo's own, so its frames are those of speed 1.
  const int fps = m_pacing.kind == Pacing::Kind::Fixed ? m_pacing.fps : m_fps;
  const std::int64_t slot = m_clock.counts() * fps / kTimerHz + 1;
  const std::int64_t due = (slot * kTimerHz + fps - 1) / fps;
  while (!m_closed && !m_cut_short && m_clock.counts() < due) {
    m_sleep.sleep(lock, m_clock.steady_time_of(due));
  }
}

void RealTimeMachine::show(const FrameView& view, bool page_copy) {
  std::unique_lock lock(m_mutex);
  throw_if_closed();
  // The moment the picture was drawn at, before its page copy waits: the hand-over's for the
  // first one after it, which the program drew from the state there however late it shows.
  const std::int64_t drawn_at = m_next_drawn_at.value_or(m_clock.counts());
  m_next_drawn_at.reset();
  if (page_copy && !m_cut_short && !m_speed.normal() &&
      m_pacing.kind != Pacing::Kind::Unthrottled) {
    m_frames.put(view, drawn_at);
    ++m_page_copies;
    m_last_copy = m_clock.steady_now();
    m_sleep.page_copied(lock, m_clock.counts(), true);
    wait_for_demo_slot(lock);
    throw_if_closed();
    return;
  }
  if (page_copy && !m_cut_short && m_pacing.kind == Pacing::Kind::Fixed) {
    // No two copies less than a slot apart: a copy drawn late in its slot and the next slot's
    // copy at that slot's start would be two copies too close, one too many over a span that
    // holds both. Held back, the copy stays in its slot, since the previous one was in the slot
    // before.
    wait_for_slot(lock, m_last_copy + nanoseconds(1'000'000'000 / m_pacing.fps),
                  [] { return false; });
    throw_if_closed();
  }
  const std::uint64_t serial = m_frames.put(view, drawn_at);
  if (!page_copy || m_cut_short) return;
  ++m_page_copies;
  m_last_copy = m_clock.steady_now();
  const bool paced = m_pacing.kind != Pacing::Kind::Unthrottled;
  m_sleep.page_copied(lock, m_clock.counts(), paced);

  // A page copy waits for its frame slot.
  switch (m_pacing.kind) {
    case Pacing::Kind::Unthrottled:
      break;
    case Pacing::Kind::Fixed: {
      // Slots of 1/fps s from program start; the copy returns at the start of the next one.
      const std::int64_t elapsed =
          duration_cast<nanoseconds>(m_clock.steady_now() - m_clock.origin()).count();
      const std::int64_t slot = elapsed * m_pacing.fps / 1'000'000'000 + 1;
      const auto due = m_clock.origin() + nanoseconds(slot * 1'000'000'000 / m_pacing.fps);
      wait_for_slot(lock, due, [] { return false; });
      break;
    }
    case Pacing::Kind::Refresh: {
      // Until the host has taken this frame for a refresh, so each frame is shown once. A
      // host that takes none (hidden, stalled) holds the program no longer than two
      // refreshes.
      const auto due = m_clock.steady_now() + nanoseconds(2'000'000'000 / m_refresh_hz);
      wait_for_slot(lock, due, [&] { return m_frames.taken(serial); });
      break;
    }
  }
  throw_if_closed();
}

void RealTimeMachine::message_shown(std::string_view message, std::string_view prompt) {
  std::lock_guard lock(m_mutex);
  m_message = std::string(message) + "  " + std::string(prompt);
}

std::string RealTimeMachine::message() {
  std::lock_guard lock(m_mutex);
  return m_message;
}

void RealTimeMachine::key_down(const KeyAction& action) {
  {
    std::lock_guard lock(m_mutex);
    if (!m_keys.press(action)) return;
    ++m_events;
  }
  m_sleep.wake();
}

void RealTimeMachine::cut_short() {
  {
    std::lock_guard lock(m_mutex);
    m_cut_short = true;
    ++m_events;
  }
  m_sleep.wake();
}

void RealTimeMachine::resume(const Handover& handover) {
  if (m_before_real_time) std::exchange(m_before_real_time, nullptr)();
  {
    std::lock_guard lock(m_mutex);
    m_cut_short = false;
    m_message.clear();  // the prompt a seek left belonged to the run it ended
    m_speed = handover.speed;
    m_clock.restart_at(handover.counts, m_speed);
    if (handover.picture != nullptr) {
      m_frames.put(*handover.picture, handover.counts);
      m_next_drawn_at.reset();
    } else {
      m_next_drawn_at = handover.counts;
    }
    ++m_events;
  }
  m_drive.resume(handover.music,
                 {*handover.tone, handover.sample, handover.next_music_tick, handover.speed});
  m_sleep.wake();
}

void RealTimeMachine::close() {
  {
    std::lock_guard lock(m_mutex);
    m_closed = true;
    ++m_events;
  }
  m_sleep.wake();
}

bool RealTimeMachine::take_frame(std::vector<std::uint8_t>& pixels, FrameView& view,
                                 std::int64_t* moment) {
  {
    std::lock_guard lock(m_mutex);
    std::int64_t at = 0;
    if (!m_frames.take(pixels, view, at)) return false;
    if (moment != nullptr) *moment = at;
  }
  m_sleep.wake();
  return true;
}

FrameView RealTimeMachine::newest_frame() {
  std::lock_guard lock(m_mutex);
  return m_frames.newest();
}

void RealTimeMachine::set_refresh_rate(int hz) {
  std::lock_guard lock(m_mutex);
  m_refresh_hz = hz > 0 ? hz : 60;
}

std::uint64_t RealTimeMachine::page_copies() {
  std::lock_guard lock(m_mutex);
  return m_page_copies;
}

void RealTimeMachine::after_music_tick() {
  {
    std::lock_guard lock(m_mutex);
    if (m_waiting_for == nullptr || m_done_after_tick || !(*m_waiting_for)()) return;
    m_done_after_tick = true;
    ++m_events;
  }
  m_sleep.wake();
}

void RealTimeMachine::wake() {
  {
    std::lock_guard lock(m_mutex);
    ++m_events;
  }
  m_sleep.wake();
}

}  // namespace kelmori

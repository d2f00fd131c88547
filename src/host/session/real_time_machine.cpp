#include "host/session/real_time_machine.h"

#include <chrono>

#include "host/session/local_time_of_day.h"
#include "runtime/program_end.h"
#include "runtime/timing.h"

namespace kelmori {
namespace {

using namespace std::chrono;

// Keys beyond this many, not yet read, are dropped, as a full keyboard buffer would.
constexpr std::size_t kKeyBufferSize = 15;

}  // namespace

RealTimeMachine::RealTimeMachine(Pacing pacing)
    : m_pacing(pacing),
      m_drive(
          m_clock, [this] { after_music_tick(); }, [this] { wake(); }),
      m_start_time_of_day(local_time_of_day()) {}

std::int64_t RealTimeMachine::system_ticks() {
  return m_clock.counts() / kCountsPerSystemTick;
}

void RealTimeMachine::throw_if_closed() const {
  if (m_closed) throw ProgramEnd(ProgramEnd::Reason::HostClosed, 0);
}

Control RealTimeMachine::take_control() {
  std::lock_guard lock(m_mutex);
  throw_if_closed();
  const Control control = m_control;
  m_control = Control::None;
  return control;
}

std::optional<int> RealTimeMachine::read_key() {
  std::lock_guard lock(m_mutex);
  if (m_keys.empty()) return std::nullopt;
  const int key = m_keys.front();
  m_keys.pop_front();
  return key;
}

void RealTimeMachine::flush_keys() {
  std::lock_guard lock(m_mutex);
  m_keys.clear();
}

Woken RealTimeMachine::wait(const std::function<bool()>& done, WakeOn wake) {
  std::unique_lock lock(m_mutex);
  const std::uint64_t key_downs = m_key_downs;
  // The sound's thread looks at `done` after each music tick while this wait lasts.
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
    if (m_cut_short) return Woken::Done;
    if (m_done_after_tick) return Woken::Done;
    if (m_control != Control::None) return Woken::Control;
    const std::uint64_t events = m_events;
    if (wake != WakeOn::Key) {
      // `done` reads the clock and the music player, which have locks of their own.
      lock.unlock();
      const bool finished = done();
      lock.lock();
      if (finished) return Woken::Done;
    }
    if (wake != WakeOn::Done && m_key_downs != key_downs) return Woken::Key;
    if (m_events != events) continue;
    // Asleep until the next system tick, or until a music tick, a key or the window wakes us.
    const std::int64_t next_tick =
        (m_clock.counts() / kCountsPerSystemTick + 1) * kCountsPerSystemTick;
    m_changed.wait_until(lock, m_clock.steady_time_of(next_tick),
                         [&] { return m_events != events; });
  }
}

void RealTimeMachine::show(const FrameView& view, bool page_copy) {
  std::unique_lock lock(m_mutex);
  throw_if_closed();
  m_frame.assign(view.pixels, view.pixels + static_cast<std::size_t>(view.width) * view.height);
  m_frame_view = view;
  m_frame_view.pixels = nullptr;
  const std::uint64_t serial = ++m_frame_serial;
  if (!page_copy || m_cut_short) return;

  // A page copy waits for its frame slot.
  const auto closed = [&] { return m_closed || m_cut_short; };
  switch (m_pacing.kind) {
    case Pacing::Kind::Unthrottled:
      return;
    case Pacing::Kind::Fixed: {
      // Slots of 1/fps s from program start; the copy returns at the start of the next one.
      const std::int64_t elapsed =
          duration_cast<nanoseconds>(steady_clock::now() - m_clock.origin()).count();
      const std::int64_t slot = elapsed * m_pacing.fps / 1'000'000'000 + 1;
      const auto due = m_clock.origin() + nanoseconds(slot * 1'000'000'000 / m_pacing.fps);
      m_changed.wait_until(lock, due, closed);
      break;
    }
    case Pacing::Kind::Refresh: {
      // Until the window has taken this frame for a refresh, so each frame is shown once. A
      // window that takes none (hidden, stalled) holds the program no longer than two
      // refreshes.
      const auto due = steady_clock::now() + nanoseconds(2'000'000'000 / m_refresh_hz);
      m_changed.wait_until(lock, due,
                           [&] { return m_closed || m_cut_short || m_taken_serial >= serial; });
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
    switch (action.kind) {
      case KeyAction::Kind::Control:
        // A break outranks a pause that is not yet taken.
        if (m_control != Control::Break) m_control = action.control;
        break;
      case KeyAction::Kind::KeyDown:
        ++m_key_downs;
        if (action.code >= 0 && m_keys.size() < kKeyBufferSize) m_keys.push_back(action.code);
        break;
      case KeyAction::Kind::Ignored:
      case KeyAction::Kind::ToggleFullscreen:
      case KeyAction::Kind::Seek:
        return;
    }
    ++m_events;
  }
  m_changed.notify_all();
}

void RealTimeMachine::cut_short() {
  {
    std::lock_guard lock(m_mutex);
    m_cut_short = true;
    ++m_events;
  }
  m_changed.notify_all();
}

void RealTimeMachine::resume(const Handover& handover) {
  {
    std::lock_guard lock(m_mutex);
    m_cut_short = false;
    m_message.clear();  // the prompt a seek left belonged to the run it ended
    m_clock.restart_at(handover.counts);
    if (handover.picture != nullptr) {
      const FrameView& view = *handover.picture;
      m_frame.assign(view.pixels, view.pixels + static_cast<std::size_t>(view.width) * view.height);
      m_frame_view = view;
      m_frame_view.pixels = nullptr;
      ++m_frame_serial;
    }
    ++m_events;
  }
  m_drive.resume(handover.music, {*handover.tone, handover.sample, handover.next_music_tick});
  m_changed.notify_all();
}

void RealTimeMachine::close() {
  {
    std::lock_guard lock(m_mutex);
    m_closed = true;
    ++m_events;
  }
  m_changed.notify_all();
}

bool RealTimeMachine::take_frame(std::vector<std::uint8_t>& pixels, FrameView& view) {
  {
    std::lock_guard lock(m_mutex);
    if (m_taken_serial == m_frame_serial) return false;
    // The buffers trade places; the program's next picture is copied into the old one.
    pixels.swap(m_frame);
    view = m_frame_view;
    view.pixels = pixels.data();
    m_taken_serial = m_frame_serial;
  }
  m_changed.notify_all();
  return true;
}

void RealTimeMachine::set_refresh_rate(int hz) {
  std::lock_guard lock(m_mutex);
  m_refresh_hz = hz > 0 ? hz : 60;
}

void RealTimeMachine::after_music_tick() {
  {
    std::lock_guard lock(m_mutex);
    if (m_waiting_for == nullptr || m_done_after_tick || !(*m_waiting_for)()) return;
    m_done_after_tick = true;
    ++m_events;
  }
  m_changed.notify_all();
}

void RealTimeMachine::wake() {
  {
    std::lock_guard lock(m_mutex);
    ++m_events;
  }
  m_changed.notify_all();
}

}  // namespace kelmori

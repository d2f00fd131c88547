#include "host/web/web_machine.h"

#include <utility>

#include "host/web/page_bridge.h"
#include "runtime/timing.h"

namespace kelmori {
namespace {

// Keys beyond this many, not yet read, are dropped, as a full keyboard buffer would.
constexpr std::size_t kKeyBufferSize = 15;
// With --fps max the program still gives the page back this often, so it can show frames.
constexpr double kUnthrottledTurnMs = 8;
// Below this, a timer's delay is too coarse for a frame slot: turns of the event loop instead.
constexpr double kTimerGrainMs = 4;

}  // namespace

WebMachine::WebMachine(Pacing pacing, PageClock& page_clock, std::int64_t start_time_of_day)
    : m_pacing(pacing),
      m_page_clock(page_clock),
      m_clock([&page_clock] { return page_clock.steady_now(); }),
      m_drive(
          m_clock, [this] { after_music_tick(); }, [] { page::wake(); }),
      m_start_time_of_day(start_time_of_day) {}

std::int64_t WebMachine::system_ticks() {
  return m_clock.counts() / kCountsPerSystemTick;
}

Control WebMachine::take_control() {
  const Control control = m_control;
  m_control = Control::None;
  return control;
}

std::optional<int> WebMachine::read_key() {
  if (m_keys.empty()) return std::nullopt;
  const int key = m_keys.front();
  m_keys.pop_front();
  return key;
}

void WebMachine::flush_keys() {
  m_keys.clear();
}

void WebMachine::sleep(double at_most_ms) {
  do {
    if (at_most_ms >= 0 && !m_page_clock.held()) {
      page::sleep_at_most(at_most_ms);
    } else {
      page::sleep_until_woken();
    }
  } while (m_page_clock.held());
}

Woken WebMachine::wait(const std::function<bool()>& done, WakeOn wake) {
  const std::uint64_t key_downs = m_key_downs;
  m_waiting_for = wake != WakeOn::Key ? &done : nullptr;
  m_done_after_tick = false;
  struct Pending {
    WebMachine& machine;
    ~Pending() { machine.m_waiting_for = nullptr; }
  } pending{*this};
  for (;;) {
    if (m_cut_short || m_done_after_tick) return Woken::Done;
    if (m_control != Control::None) return Woken::Control;
    if (wake != WakeOn::Key && done()) return Woken::Done;
    if (wake != WakeOn::Done && m_key_downs != key_downs) return Woken::Key;
    // The animation frames tick the music and the clock moves on meanwhile.
    sleep();
  }
}

void WebMachine::keep(const FrameView& view) {
  m_frame.assign(view.pixels, view.pixels + static_cast<std::size_t>(view.width) * view.height);
  m_frame_view = view;
  m_frame_view.pixels = nullptr;
  ++m_frame_serial;
}

void WebMachine::show(const FrameView& view, bool page_copy) {
  keep(view);
  const std::uint64_t serial = m_frame_serial;
  if (!page_copy || m_cut_short) return;
  ++m_page_copies;
  if (m_hold_at >= 0 && m_clock.counts() >= m_hold_at) {
    m_hold_at = -1;
    m_page_clock.hold(PageClock::Hold::Test, true);
  }

  switch (m_pacing.kind) {
    case Pacing::Kind::Unthrottled:
      if (m_page_clock.now_ms() - m_last_yield_ms >= kUnthrottledTurnMs || m_page_clock.held()) {
        page::yield();
        while (m_page_clock.held()) sleep();
        m_last_yield_ms = m_page_clock.now_ms();
      }
      return;
    case Pacing::Kind::Fixed: {
      // Slots of 1/fps s of the page's time; the copy returns at the start of the next one.
      const double now = m_page_clock.now_ms();
      const double slot_ms = 1000.0 / m_pacing.fps;
      const double due = (static_cast<std::int64_t>(now / slot_ms) + 1) * slot_ms;
      while (m_page_clock.held()) sleep();
      for (double left = due - now; left > 0 && !m_cut_short; left = due - m_page_clock.now_ms()) {
        if (left > kTimerGrainMs) {
          sleep(left - kTimerGrainMs / 2);
        } else {
          page::yield();
          while (m_page_clock.held()) sleep();
        }
      }
      return;
    }
    case Pacing::Kind::Refresh:
      // Until an animation frame has shown this picture, so each frame is shown once.
      while ((m_shown_serial < serial || m_page_clock.held()) && !m_cut_short) sleep();
      return;
  }
}

void WebMachine::key_down(const KeyAction& action) {
  if (action.kind == KeyAction::Kind::Control) {
    // A break outranks a pause that is not yet taken.
    if (m_control != Control::Break) m_control = action.control;
  } else if (action.kind == KeyAction::Kind::KeyDown) {
    ++m_key_downs;
    if (action.code >= 0 && m_keys.size() < kKeyBufferSize) m_keys.push_back(action.code);
  }
  page::wake();
}

void WebMachine::cut_short() {
  m_cut_short = true;
  page::wake();
}

void WebMachine::resume(const Handover& handover) {
  if (m_before_real_time) std::exchange(m_before_real_time, nullptr)();
  m_cut_short = false;
  m_clock.restart_at(handover.counts);
  if (handover.picture != nullptr) keep(*handover.picture);
  m_drive.resume(handover.music, {*handover.tone, handover.sample, handover.next_music_tick});
}

const std::vector<std::uint8_t>* WebMachine::newest_frame(std::uint64_t& serial,
                                                          FrameView& view) const {
  if (serial == m_frame_serial) return nullptr;
  serial = m_frame_serial;
  view = m_frame_view;
  view.pixels = m_frame.data();
  return &m_frame;
}

void WebMachine::frame_shown(std::uint64_t serial) {
  m_shown_serial = serial;
}

void WebMachine::after_music_tick() {
  if (m_waiting_for == nullptr || m_done_after_tick || !(*m_waiting_for)()) return;
  m_done_after_tick = true;
}

}  // namespace kelmori

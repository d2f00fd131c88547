// SPDX-License-Identifier: MIT
#include "host/virtual_time/virtual_machine.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "runtime/program_end.h"

namespace kelmori {

VirtualMachine::VirtualMachine(Settings settings, FrameSink sink)
    : m_settings(std::move(settings)), m_sink(std::move(sink)) {
  deliver_keys();
}

std::int64_t VirtualMachine::frame_time(std::int64_t index) const {
  // The first timer count at or after index / fps seconds.
  return (index * kTimerHz + m_settings.fps - 1) / m_settings.fps;
}

std::int64_t VirtualMachine::system_ticks() {
  if (m_settings.clock_read_cost > 0) advance_to(m_now + m_settings.clock_read_cost);
  return m_now / kCountsPerSystemTick;
}

Control VirtualMachine::take_control() {
  if (m_settings.statement_cost > 0) advance_to(m_now + m_settings.statement_cost);
  const Control control = m_control;
  m_control = Control::None;
  return control;
}

std::optional<int> VirtualMachine::read_key() {
  if (m_buffer.empty()) return std::nullopt;
  const int key = m_buffer.front();
  m_buffer.pop_front();
  return key;
}

void VirtualMachine::log_tone() {
  const std::uint16_t divisor = m_music != nullptr ? m_music->divisor() : 0;
  if (m_tones.empty() ? divisor != 0 : m_tones.back().divisor != divisor) {
    m_tones.push_back({m_now, divisor});
  }
}

void VirtualMachine::show(const FrameView& view, bool page_copy) {
  // The runtime silences the tone between music ticks when the program ends (it then shows
  // the start-up text mode): the tone stops at that moment.
  log_tone();
  m_view = view;
  if (m_settings.copy_pictures) {
    const std::size_t size = static_cast<std::size_t>(view.width) * view.height;
    m_on_view.resize(size);
    std::memcpy(m_on_view.data(), view.pixels, size);
    m_view.pixels = m_on_view.data();
  }
  if (page_copy) {
    // A frame costs one frame slot: time moves on to the start of the next frame.
    const std::int64_t next_frame = m_now * m_settings.fps / kTimerHz + 1;
    advance_to(frame_time(next_frame));
  }
}

FrameView VirtualMachine::on_view() const {
  return m_view;
}

Woken VirtualMachine::wait(const std::function<bool()>& done, WakeOn wake) {
  return *wait_until(done, wake, std::numeric_limits<std::int64_t>::max());
}

std::optional<Woken> VirtualMachine::wait_until(const std::function<bool()>& done, WakeOn wake,
                                                std::int64_t deadline) {
  const std::uint64_t key_downs_before = m_key_downs;
  std::optional<std::int64_t> answer_at;
  for (;;) {
    if (m_control != Control::None) return Woken::Control;
    if (wake != WakeOn::Key && done()) return Woken::Done;
    if (wake != WakeOn::Done && m_key_downs != key_downs_before) return Woken::Key;
    if (m_now >= deadline) return std::nullopt;

    // Step to the next moment anything can change: a system tick, a music tick, a key.
    std::int64_t next = (m_now / kCountsPerSystemTick + 1) * kCountsPerSystemTick;
    if (m_music != nullptr && m_music->playing()) {
      next = std::min(next, (m_now / kCountsPerMusicTick + 1) * kCountsPerMusicTick);
    }
    if (m_next_key < m_settings.keys.size()) {
      next = std::min(next, std::max(m_settings.keys[m_next_key].at, m_now + 1));
    } else if (wake == WakeOn::Key) {
      // Nobody is left to press a key: the wait is answered a second later.
      if (!answer_at) answer_at = m_now + kTimerHz;
      next = std::min(next, *answer_at);
    }
    advance_to(std::min(next, deadline));
    if (answer_at && m_now >= *answer_at) {
      m_buffer.push_back(' ');
      ++m_key_downs;
    }
  }
}

void VirtualMachine::advance_to(std::int64_t target) {
  while (m_now < target) {
    std::int64_t next = target;
    const bool music = m_music != nullptr && m_music->playing();
    if (music) next = std::min(next, (m_now / kCountsPerMusicTick + 1) * kCountsPerMusicTick);
    if (m_next_key < m_settings.keys.size()) {
      next = std::min(next, std::max(m_settings.keys[m_next_key].at, m_now + 1));
    }
    // Every frame that begins before the next event shows the picture on view now.
    for (; frame_time(m_next_frame) < next; ++m_next_frame) {
      if (m_settings.end_at && frame_time(m_next_frame) >= *m_settings.end_at) {
        // The run ends with the frame before, so its sound ends there too.
        m_now = frame_time(m_next_frame);
        throw ProgramEnd(ProgramEnd::Reason::HostClosed, 0);
      }
      if (m_sink && m_view.pixels != nullptr) m_sink(m_next_frame, m_view);
    }
    m_now = next;
    if (music && m_now % kCountsPerMusicTick == 0) {
      m_music->tick();
      log_tone();
    }
    deliver_keys();
  }
}

void VirtualMachine::deliver_keys() {
  for (; m_next_key < m_settings.keys.size() && m_settings.keys[m_next_key].at <= m_now;
       ++m_next_key) {
    const ScriptedKey& key = m_settings.keys[m_next_key];
    switch (key.kind) {
      case ScriptedKey::Kind::Break:
        m_control = Control::Break;
        break;
      case ScriptedKey::Kind::Pause:
        m_control = Control::Pause;
        break;
      case ScriptedKey::Kind::Character:
        m_buffer.push_back(key.code);
        ++m_key_downs;
        break;
    }
  }
}

VirtualMachine::State VirtualMachine::state() const {
  return {.now = m_now,
          .next_frame = m_next_frame,
          .next_key = m_next_key,
          .control = m_control,
          .buffer = m_buffer,
          .key_downs = m_key_downs,
          .tones = m_tones};
}

void VirtualMachine::restore(const State& state) {
  m_now = state.now;
  m_next_frame = state.next_frame;
  m_next_key = state.next_key;
  m_control = state.control;
  m_buffer = state.buffer;
  m_key_downs = state.key_downs;
  m_tones = state.tones;
  m_view = {};
}

}  // namespace kelmori

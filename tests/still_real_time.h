// SPDX-License-Identifier: MIT
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "host/timeline/resumable_machine.h"
#include "runtime/frame_view.h"
#include "runtime/timing.h"
#include "runtime/tone_synth.h"

namespace kelmori::testing {

// Real time that stands still, for a timeline's run to hand over to: it takes the hand-over,
// keeps what it was handed (the picture, the tone, its sample and next music tick), and ends
// the run by throwing Stop at the first moment real time would have to pass: a wait not yet
// done, or the next frame (or, for the seek benchmark, the first picture of any kind).
class StillRealTime : public ResumableMachine {
 public:
  struct Stop {};
  enum class StopAt { Frame, AnyPicture };
  explicit StillRealTime(StopAt stop_at = StopAt::Frame) : m_stop_at(stop_at) {}

  std::int64_t start_time_of_day() override { return system_ticks_at(12 * 3600); }
  std::int64_t system_ticks() override { return m_counts / kCountsPerSystemTick; }
  Control take_control() override { return Control::None; }
  std::optional<int> read_key() override { return std::nullopt; }
  void flush_keys() override {}
  Woken wait(const std::function<bool()>& done, WakeOn wake) override {
    if (wake != WakeOn::Key && done()) return Woken::Done;
    throw Stop{};
  }
  void show(const FrameView& view, bool page_copy) override {
    shown.assign(view.pixels, view.pixels + view.width * view.height);
    if (page_copy || m_stop_at == StopAt::AnyPicture) throw Stop{};
  }
  void attach_music(MusicPlayer&) override {}
  std::int64_t now() override { return m_counts; }
  void cut_short() override {}
  void resume(const Handover& handover) override {
    m_counts = handover.counts;
    if (handover.picture != nullptr) {
      shown.assign(handover.picture->pixels,
                   handover.picture->pixels + handover.picture->width * handover.picture->height);
    }
    tone.emplace(*handover.tone);
    sample = handover.sample;
    next_music_tick = handover.next_music_tick;
  }
  void detach_music() override {}

  std::vector<std::uint8_t> shown;
  std::optional<ToneSynth> tone;
  std::int64_t sample = 0;
  std::int64_t next_music_tick = 0;

 private:
  StopAt m_stop_at;
  std::int64_t m_counts = 0;
};

}  // namespace kelmori::testing

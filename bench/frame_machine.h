#pragma once
#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <optional>

#include "runtime/machine.h"
#include "runtime/timing.h"

namespace kelmori {

// A machine for timing a scene's loop one pass at a time. Each page copy hands control to the
// benchmark's loop (one iteration per frame); once the benchmark has its iterations, the
// next page copy throws FramesDone out of the scene.
//
// The clock reads the scene's start time at the first reading and a fixed later moment at
// every reading after it, so the scene stays inside one window of its timeline (the title
// prints its text, no scene ends by time) and reads the clock exactly as often as it does in
// the demo.
class FrameMachine : public Machine {
 public:
  struct FramesDone {};

  FrameMachine(benchmark::State& state, double seconds_into_scene)
      : m_state(state),
        m_later_ticks(static_cast<std::int64_t>(seconds_into_scene * kTimerHz) /
                      kCountsPerSystemTick) {}

  std::int64_t start_time_of_day() override { return system_ticks_at(12 * 3600); }
  std::int64_t system_ticks() override { return m_first_reading ? first_reading() : m_later_ticks; }
  Control take_control() override { return Control::None; }
  std::optional<int> read_key() override { return std::nullopt; }
  void flush_keys() override {}
  Woken wait(const std::function<bool()>&, WakeOn) override { return Woken::Done; }
  void show(const FrameView&, bool page_copy) override {
    if (page_copy && !m_state.KeepRunning()) throw FramesDone{};
  }
  void attach_music(MusicPlayer&) override {}

 private:
  std::int64_t first_reading() {
    m_first_reading = false;
    return 0;
  }

  benchmark::State& m_state;
  std::int64_t m_later_ticks;
  bool m_first_reading = true;
};

}  // namespace kelmori

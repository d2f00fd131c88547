#pragma once
#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <optional>

#include "runtime/machine.h"
#include "runtime/timing.h"

namespace kelmori {

// A machine for timing a scene's loop one pass at a time. Each page copy ends one iteration
// of the benchmark's loop; once the benchmark has its iterations, the next page copy throws
// FramesDone out of the scene. After `frames_per_run` frames it throws RunDone with the timer
// paused, so the caller can start the scene afresh and the frames stay those of a scene's run
// in the demo rather than drifting ever further (angles of thousands of radians); the timer
// resumes at the new run's first page copy, so set-up never counts.
//
// The clock reads the scene's start time at the first reading and a fixed later moment at
// every reading after it, so the scene stays inside one window of its timeline (the title
// prints its text, no scene ends by time) and reads the clock exactly as often as it does in
// the demo.
class FrameMachine : public Machine {
 public:
  struct FramesDone {};
  struct RunDone {};

  // `resuming`: the timer was paused by the run before this one.
  FrameMachine(benchmark::State& state, double seconds_into_scene, int frames_per_run,
               bool resuming)
      : m_state(state),
        m_later_ticks(static_cast<std::int64_t>(seconds_into_scene * kTimerHz) /
                      kCountsPerSystemTick),
        m_frames_left(frames_per_run),
        m_resuming(resuming) {}

  std::int64_t start_time_of_day() override { return system_ticks_at(12 * 3600); }
  std::int64_t system_ticks() override { return m_first_reading ? first_reading() : m_later_ticks; }
  Control take_control() override { return Control::None; }
  std::optional<int> read_key() override { return std::nullopt; }
  void flush_keys() override {}
  Woken wait(const std::function<bool()>&, WakeOn) override { return Woken::Done; }
  void show(const FrameView&, bool page_copy) override {
    if (!page_copy) return;
    if (m_resuming) {
      m_resuming = false;
      m_state.ResumeTiming();
      return;
    }
    if (!m_state.KeepRunning()) throw FramesDone{};
    if (--m_frames_left == 0) {
      m_state.PauseTiming();
      throw RunDone{};
    }
  }
  void attach_music(MusicPlayer&) override {}

 private:
  std::int64_t first_reading() {
    m_first_reading = false;
    return 0;
  }

  benchmark::State& m_state;
  std::int64_t m_later_ticks;
  int m_frames_left;
  bool m_resuming;
  bool m_first_reading = true;
};

}  // namespace kelmori

// SPDX-License-Identifier: MIT
#pragma once
#include <cstdint>
#include <functional>
#include <optional>

#include "demo/scenes.h"
#include "runtime/machine.h"
#include "runtime/runtime.h"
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
//
// `State` is Google Benchmark's benchmark::State, or whatever times the frames where Google
// Benchmark is not built (the WebAssembly build): KeepRunning(), PauseTiming(), ResumeTiming().
template <class State>
class FrameMachine : public Machine {
 public:
  struct FramesDone {};
  struct RunDone {};

  // `resuming`: the timer was paused by the run before this one.
  FrameMachine(State& state, double seconds_into_scene, int frames_per_run, bool resuming)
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

  State& m_state;
  std::int64_t m_later_ticks;
  int m_frames_left;
  bool m_resuming;
  bool m_first_reading = true;
};

// One pass of a scene's loop as the demo runs it, drawing and clock readings included: the
// real scene procedure runs on a FrameMachine, which ends one iteration at every page copy. The
// scene's set-up and its first frame come before the first iteration. The scene starts afresh
// every 900 frames, its 15 seconds at 60 frames a second.
template <class State>
void run_scene_frames(State& state, void (*scene)(Runtime&), double seconds_in) {
  constexpr int kFramesPerRun = 900;
  bool resuming = false;
  for (;;) {
    FrameMachine<State> machine(state, seconds_in, kFramesPerRun, resuming);
    Runtime runtime(machine);
    try {
      scene(runtime);
    } catch (const typename FrameMachine<State>::FramesDone&) {
      return;
    } catch (const typename FrameMachine<State>::RunDone&) {
      resuming = true;
    }
  }
}

// The scene frames the benchmarks time: the title at 3.5 s prints title text 1; the animated
// scenes at 5 s of their 15.
struct SceneFrame {
  const char* name;
  void (*scene)(Runtime&);
  double seconds_in;
};
inline constexpr SceneFrame kSceneFrames[] = {
    {"BM_Frame/title", title_sequence, 3.5},
    {"BM_Frame/blob", blob_scene, 5.0},
    {"BM_Frame/star", star_scene, 5.0},
    {"BM_Frame/cube", cube_scene, 5.0},
};

}  // namespace kelmori

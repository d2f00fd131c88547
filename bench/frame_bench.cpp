#include <benchmark/benchmark.h>

#include "demo/scenes.h"
#include "frame_machine.h"
#include "registry.h"
#include "runtime/runtime.h"

namespace kelmori {
namespace {

// One pass of a scene's loop as the demo runs it, drawing and clock readings included: the
// real scene procedure runs on a FrameMachine, which ends one benchmark iteration at every
// page copy. The scene's set-up and its first frame come before the first iteration. The
// scene starts afresh every 900 frames, its 15 seconds at 60 frames a second.
void run_scene_frames(benchmark::State& state, void (*scene)(Runtime&), double seconds_in) {
  constexpr int kFramesPerRun = 900;
  bool resuming = false;
  for (;;) {
    FrameMachine machine(state, seconds_in, kFramesPerRun, resuming);
    Runtime runtime(machine);
    try {
      scene(runtime);
    } catch (const FrameMachine::FramesDone&) {
      return;
    } catch (const FrameMachine::RunDone&) {
      resuming = true;
    }
  }
}

// What every statement pays before it does anything: the break check, a virtual call to the
// machine that finds no key.
void BM_BreakCheck(benchmark::State& state) {
  FrameMachine machine(state, 0, 0, false);
  Runtime runtime(machine);
  for (auto _ : state) runtime.break_check();
}

}  // namespace

void register_scene_frames() {
  benchmark::RegisterBenchmark("BM_BreakCheck", BM_BreakCheck);
  // The title at 3.5 s prints title text 1; the animated scenes at 5 s of their 15.
  benchmark::RegisterBenchmark("BM_Frame/title", run_scene_frames, title_sequence, 3.5);
  benchmark::RegisterBenchmark("BM_Frame/blob", run_scene_frames, blob_scene, 5.0);
  benchmark::RegisterBenchmark("BM_Frame/wave_ring", run_scene_frames, wave_ring_scene, 5.0);
  benchmark::RegisterBenchmark("BM_Frame/cube", run_scene_frames, cube_scene, 5.0);
}

}  // namespace kelmori

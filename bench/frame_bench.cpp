// SPDX-License-Identifier: MIT
#include <benchmark/benchmark.h>

#include "frame_machine.h"
#include "registry.h"
#include "runtime/runtime.h"

namespace kelmori {
namespace {

// What every statement pays before it does anything: the break check, a virtual call to the
// machine that finds no key.
void BM_BreakCheck(benchmark::State& state) {
  FrameMachine<benchmark::State> machine(state, 0, 0, false);
  Runtime runtime(machine);
  for (auto _ : state) runtime.break_check();
}

}  // namespace

void register_scene_frames() {
  benchmark::RegisterBenchmark("BM_BreakCheck", BM_BreakCheck);
  for (const SceneFrame& frame : kSceneFrames) {
    benchmark::RegisterBenchmark(frame.name, run_scene_frames<benchmark::State>, frame.scene,
                                 frame.seconds_in);
  }
}

}  // namespace kelmori

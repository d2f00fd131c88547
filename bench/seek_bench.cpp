// SPDX-License-Identifier: MIT
// A seek, from the key to the new frame: the key ends the run in progress, and the program
// begins again on virtual time where the moment's part began (from the survey's checkpoint)
// and runs up to the moment asked for, where real time takes over and the program draws the
// frame the window shows. This times that, from the seek to the frame handed
// to the host, at moments over the whole run; the window then shows it at its next refresh.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "demo/scenes.h"
#include "host/timeline/demo_timeline.h"
#include "host/timeline/timeline_machine.h"
#include "registry.h"
#include "runtime/timing.h"
#include "still_real_time.h"

namespace kelmori {
namespace {

// Real time that takes the hand-over and ends the run at the first picture it is given (a
// frame after it, or the picture on view when the program is waiting, in a pause): the new
// moment's picture has reached the host.
using ArrivalMachine = testing::StillRealTime;

// The survey a real-time session makes as it starts, with the checkpoints where each part
// begins, at the recorder's frame rate, the window's under a 60 Hz display.
const DemoTimeline& survey() {
  static const DemoTimeline made =
      survey_timeline({.fps = 60, .start_time_of_day = system_ticks_at(12 * 3600)});
  return made;
}

double seek_ms(std::int64_t moment) {
  ArrivalMachine real(ArrivalMachine::StopAt::AnyPicture);
  TimelineMachine timeline(
      real, {.fps = 60, .from = moment, .checkpoints = [] { return survey().checkpoints; }});
  const auto start = std::chrono::steady_clock::now();
  try {
    timeline.run(title_sequence);
  } catch (const ArrivalMachine::Stop&) {
  }
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

// Every half second of the run, each part's first frame and the last frame.
std::vector<std::int64_t> moments() {
  const DemoTimeline& demo = survey();
  std::vector<std::int64_t> all(demo.part_starts.begin(), demo.part_starts.end());
  for (std::int64_t at = kTimerHz / 2; at < demo.length; at += kTimerHz / 2) all.push_back(at);
  all.push_back(demo.length - kTimerHz / 60);
  return all;
}

// One seek, to a moment given in seconds.
void BM_Seek(benchmark::State& state) {
  const std::int64_t moment = state.range(0) * kTimerHz;
  for (auto _ : state) benchmark::DoNotOptimize(seek_ms(moment));
}

// The worst seek over the whole run, and where it goes.
void BM_SeekWorstCase(benchmark::State& state) {
  const std::vector<std::int64_t> targets = moments();
  double worst = 0, worst_at = 0, sum = 0;
  for (auto _ : state) {
    for (const std::int64_t moment : targets) {
      const double ms = seek_ms(moment);
      sum += ms;
      if (ms > worst) {
        worst = ms;
        worst_at = static_cast<double>(moment) / kTimerHz;
      }
    }
  }
  state.counters["worst_ms"] = worst;
  state.counters["worst_at_s"] = worst_at;
  state.counters["mean_ms"] = sum / (static_cast<double>(targets.size()) * state.iterations());
  state.counters["seeks"] = static_cast<double>(targets.size());
  state.counters["kept_kB"] = static_cast<double>(survey().checkpoints->bytes()) / 1024;
}

}  // namespace

void register_seek() {
  benchmark::RegisterBenchmark("BM_Seek", BM_Seek)
      ->Arg(12)
      ->Arg(30)
      ->Arg(47)
      ->Arg(60)
      ->Arg(69)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_SeekWorstCase", BM_SeekWorstCase)
      ->Iterations(3)
      ->Unit(benchmark::kMillisecond);
}

}  // namespace kelmori

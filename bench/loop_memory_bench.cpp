// SPDX-License-Identifier: MIT
// --loop for as long as the program runs: a real-time session on stepped time (tests'
// SteppedTime: the clock moves as the program sleeps, the tune's samples made as a device
// would ask) looping a thousand times, and the process's peak resident memory after the first
// loop and after the last. The goal: the same within 1 MB, nothing kept from one loop to the
// next.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include "registry.h"
#include "stepped_time.h"

namespace kelmori {
namespace {

// The process's peak resident memory so far, in kB.
double peak_kb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6));
  }
  return 0;
}

void BM_LoopMemory(benchmark::State& state) {
  const auto loops = static_cast<std::uint64_t>(state.range(0));
  for (auto _ : state) {
    testing::SteppedTime time;
    const std::int64_t noon = system_ticks_at(12 * 3600);
    RealTimeSession session({.pacing = {.kind = Pacing::Kind::Fixed, .fps = 60},
                             .start_time_of_day = noon,
                             .steady_now = time.steady_now(),
                             .survey = testing::ready_survey(noon),
                             .loop = true},
                            time);
    time.hear(session.machine(), ToneSettings{});
    time.keep_samples = false;
    double after_first = 0;
    time.on_page_copy = [&](std::int64_t) {
      const std::uint64_t done = session.timeline().loops();
      if (done >= 1 && after_first == 0) after_first = peak_kb();
      if (done >= loops) session.close();
    };
    session.run_program();
    state.counters["peak_after_1_loop_kB"] = after_first;
    state.counters["growth_kB"] = peak_kb() - after_first;
    state.counters["loops"] = static_cast<double>(session.timeline().loops());
  }
}

}  // namespace

void register_loop_memory() {
  benchmark::RegisterBenchmark("BM_LoopMemory", BM_LoopMemory)
      ->Arg(1000)
      ->Iterations(1)
      ->Unit(benchmark::kSecond);
}

}  // namespace kelmori

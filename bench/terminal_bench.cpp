// SPDX-License-Identifier: MIT
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "demo/scenes.h"
#include "host/terminal/cell_layout.h"
#include "host/terminal/cell_picture.h"
#include "host/terminal/screen_painter.h"
#include "host/virtual_time/virtual_machine.h"
#include "registry.h"
#include "runtime/runtime.h"
#include "runtime/timing.h"

namespace kelmori {
namespace {

// The terminal host's output for the whole demo in symbols in true colour, on a terminal of
// columns x rows: the demo on virtual time at 60 frames a second, every other frame drawn
// and written as the host does at its 30 pictures a second. Counters: the bytes written per
// second of demo, and the time a picture costs to draw and encode (cells from the page by
// libchafa, then the escape sequences of what changed), with its share of one core at 30 a
// second. The benchmark's own time is the whole run, the demo's drawing included.
void BM_TerminalRun(benchmark::State& state) {
  const int columns = static_cast<int>(state.range(0));
  const int rows = static_cast<int>(state.range(1));
  const CellRect where = fit_picture({columns, rows});
  double bytes = 0, pictures = 0, draw_seconds = 0, demo_seconds = 0;
  for (auto _ : state) {
    CellPicture cells(TerminalGraphics::Colours::True);
    ScreenPainter painter(TerminalGraphics::Colours::True);
    std::string out;
    const VirtualMachine::Settings settings{
        .fps = 60, .start_time_of_day = 12 * 3600 * kTimerHz / kCountsPerSystemTick};
    VirtualMachine machine(settings, [&](std::int64_t index, const FrameView& view) {
      if (index % 2 != 0) return;
      const auto start = std::chrono::steady_clock::now();
      painter.compose(columns, rows, &cells.draw(view, where.columns, where.rows), where, "");
      painter.paint(out);
      draw_seconds +=
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      bytes += static_cast<double>(out.size());
      pictures += 1;
      out.clear();
    });
    Runtime runtime(machine);
    runtime.run(title_sequence);
    demo_seconds = static_cast<double>(machine.now()) / kTimerHz;
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["bytes_per_demo_s"] = bytes / runs / demo_seconds;
  state.counters["us_per_picture"] = draw_seconds / pictures * 1e6;
  state.counters["core_pct_at_30"] = draw_seconds / pictures * 30 * 100;
}

}  // namespace

void register_terminal_output() {
  benchmark::RegisterBenchmark("BM_TerminalRun", BM_TerminalRun)
      ->Args({80, 24})
      ->Args({100, 40})
      ->Args({200, 60})
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond);
}

}  // namespace kelmori

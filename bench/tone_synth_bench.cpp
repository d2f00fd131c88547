// SPDX-License-Identifier: MIT
#include <benchmark/benchmark.h>

#include <string_view>
#include <vector>

#include "runtime/music_string.h"
#include "runtime/timing.h"
#include "runtime/tone_synth.h"

namespace kelmori {
namespace {

// A whole run's tone output as the recorder renders it: about 57 s of silence, the tune's
// 52 notes in 9.7 s, the last 3 s of silence; 69.6 s in all.
constexpr std::int64_t kTuneStart = 57 * kTimerHz;
constexpr std::int64_t kRunEnd = 696 * kTimerHz / 10;

std::vector<ToneChange> tune_changes() {
  std::vector<ToneChange> changes;
  std::int64_t at = kTuneStart;
  MusicSettings settings;
  for (const std::string_view phrase :
       {"T200l8o3gfego4ceo3go4cegl4eeel8egl4el8egl4el8eggfdo3bl4g",
        "T200o3l8ggfgbo4do3gbo4dfl4bbbl8afl4bl8afl4bl8afageco3l4g"}) {
    const ParsedMusic parsed = parse_music_string(phrase, settings);
    settings = parsed.settings;
    for (const MusicEntry& entry : parsed.entries) {
      changes.push_back({at, entry.divisor});
      at += entry.ticks * kCountsPerMusicTick;
    }
  }
  changes.push_back({at, 0});
  return changes;
}

void BM_RenderWholeRun(benchmark::State& state) {
  const std::vector<ToneChange> changes = tune_changes();
  const ToneSettings settings{.speaker = state.range(0) == 0 ? Speaker::Small : Speaker::Raw};
  for (auto _ : state) {
    std::vector<std::int16_t> samples = render_tone_changes(changes, kRunEnd, settings);
    benchmark::DoNotOptimize(samples.data());
  }
  state.counters["x_real_time"] = benchmark::Counter(static_cast<double>(kRunEnd) / kTimerHz,
                                                     benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_RenderWholeRun)->Arg(0)->Arg(1)->ArgName("raw")->Unit(benchmark::kMillisecond);

// The 9.7 s of the tune alone: the cost of the band-limited edges and the speaker.
void BM_RenderTune(benchmark::State& state) {
  std::vector<ToneChange> changes = tune_changes();
  const std::int64_t end = changes.back().at;
  for (ToneChange& change : changes) change.at -= kTuneStart;
  for (auto _ : state) {
    std::vector<std::int16_t> samples = render_tone_changes(changes, end - kTuneStart, {});
    benchmark::DoNotOptimize(samples.data());
  }
  state.counters["x_real_time"] =
      benchmark::Counter(static_cast<double>(end - kTuneStart) / kTimerHz,
                         benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_RenderTune)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kelmori

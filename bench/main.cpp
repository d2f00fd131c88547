#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "registry.h"

namespace {

// The console report, then the targets: each scene frame as a multiple of BM_MemoryFloor and
// as a speed-up over the SDL2 peer frame closest to it, all from this run. With repetitions
// the medians count, and only they are shown.
class TargetReporter : public benchmark::ConsoleReporter {
 public:
  // Coloured only on a terminal.
  TargetReporter() : ConsoleReporter(isatty(fileno(stdout)) ? OO_ColorTabular : OO_Tabular) {}

  // Keeps single runs, and of repeated ones their median only, to show them in the order the
  // benchmarks were registered once all have run (repetitions may run interleaved).
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (!single && !median) continue;
      m_shown.push_back(run);
      if (!run.error_occurred) m_ns[run.run_name.str()] = run.GetAdjustedRealTime();
    }
  }

  void Finalize() override {
    std::stable_sort(m_shown.begin(), m_shown.end(), [](const Run& a, const Run& b) {
      return std::pair(a.family_index, a.per_family_instance_index) <
             std::pair(b.family_index, b.per_family_instance_index);
    });
    if (!m_shown.empty()) ConsoleReporter::ReportRuns(m_shown);
    ConsoleReporter::Finalize();
    const auto found = [&](const std::string& name) { return m_ns.count(name) != 0; };
    if (!found("BM_MemoryFloor")) return;
    const double floor = m_ns["BM_MemoryFloor"];
    struct Target {
      const char* frame;
      double most_floors;
      const char* peer;
    };
    const Target targets[] = {
        {"BM_Frame/title", 1.5, "BM_SdlPeer/title"},
        {"BM_Frame/cube", 2.0, "BM_SdlPeer/star"},
        {"BM_Frame/wave_ring", 4.0, "BM_SdlPeer/star"},
        {"BM_Frame/blob", 5.0, "BM_SdlPeer/star"},
    };
    std::FILE* out = stdout;
    std::fprintf(out, "\nTargets (BM_MemoryFloor = %.0f ns)\n", floor);
    std::fprintf(out, "%-20s %9s %8s %8s %5s   %-18s %9s %8s %5s\n", "frame", "ns", "x floor",
                 "target", "", "peer", "speed-up", "target", "");
    int met = 0;
    int counted = 0;
    for (const Target& t : targets) {
      if (!found(t.frame)) continue;
      const double ns = m_ns[t.frame];
      const double ratio = ns / floor;
      const bool ratio_met = ratio <= t.most_floors;
      met += ratio_met ? 1 : 0;
      ++counted;
      std::fprintf(out, "%-20s %9.0f %8.2f %8s %5s", t.frame, ns, ratio,
                   ("<= " + format(t.most_floors)).c_str(), ratio_met ? "met" : "NOT");
      if (found(t.peer)) {
        const double speed_up = m_ns[t.peer] / ns;
        const bool peer_met = speed_up >= 3;
        met += peer_met ? 1 : 0;
        ++counted;
        std::fprintf(out, "   %-18s %9.2f %8s %5s", t.peer, speed_up, ">= 3",
                     peer_met ? "met" : "NOT");
      }
      std::fprintf(out, "\n");
    }
    std::fprintf(out, "%d of %d targets met\n", met, counted);
  }

 private:
  static std::string format(double value) {
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
  }

  std::vector<Run> m_shown;
  std::map<std::string, double> m_ns;
};

}  // namespace

int main(int argc, char** argv) {
  kelmori::register_memory_floor();
  kelmori::register_display_operations();
  kelmori::register_numeric_operations();
  kelmori::register_scene_frames();
  kelmori::register_sdl_peer();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TargetReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

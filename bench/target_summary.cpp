// SPDX-License-Identifier: MIT
#include "target_summary.h"

namespace kelmori {
namespace {

using Run = benchmark::BenchmarkReporter::Run;

std::string one_decimal(double value) {
  char text[16];
  // The text is cut at 15 characters to fit the buffer; 1.2 gives "1.2".
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

}  // namespace

// Repetitions of a benchmark also arrive as iteration runs, so the repetition count rules them out
// and leaves their median aggregate to stand for them.
bool is_shown(const Run& run) {
  const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
  const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
  return single || median;
}

void TargetSummary::add(const std::vector<Run>& runs) {
  for (const Run& run : runs) {
    // The run name carries no aggregate suffix, so a median is found under the same name as a
    // single run. The time is in the benchmark's own unit, which must be nanoseconds for the table
    // to hold.
    if (is_shown(run) && !run.error_occurred) m_ns[run.run_name.str()] = run.GetAdjustedRealTime();
  }
}

void TargetSummary::print(std::FILE* out) const {
  // Gives 0 for a benchmark with no stored time, which the callers test before dividing.
  const auto ns = [&](const std::string& name) {
    const auto found = m_ns.find(name);
    return found == m_ns.end() ? 0.0 : found->second;
  };
  const double floor = ns("BM_MemoryFloor");
  if (floor == 0) return;
  struct Target {
    const char* frame;
    double most_floors;
    const char* peer;
  };
  const Target targets[] = {
      {"BM_Frame/title", 1.2, "BM_SdlPeer/title"},
      {"BM_Frame/cube", 1.5, "BM_SdlPeer/star"},
      {"BM_Frame/star", 3.0, "BM_SdlPeer/star"},
      {"BM_Frame/blob", 4.0, "BM_SdlPeer/star"},
  };
  std::fprintf(out, "\nTargets (BM_MemoryFloor = %.0f ns)\n", floor);
  std::fprintf(out, "%-20s %9s %8s %8s %5s   %-18s %9s %8s %5s\n", "frame", "ns", "x floor",
               "target", "", "peer", "speed-up", "target", "");
  int met = 0;
  int counted = 0;
  for (const Target& t : targets) {
    const double frame_ns = ns(t.frame);
    // A frame that was not run adds nothing to either count, so a filtered run is judged on what
    // it measured.
    if (frame_ns == 0) continue;
    // With a floor of 1000 ns, a cube frame of 1400 ns gives 1.40, within its 1.5; a peer at 4900
    // ns then gives a speed-up of 3.50, which meets 3.
    const double ratio = frame_ns / floor;
    const bool ratio_met = ratio <= t.most_floors;
    met += ratio_met ? 1 : 0;
    ++counted;
    std::fprintf(out, "%-20s %9.0f %8.2f %8s %5s", t.frame, frame_ns, ratio,
                 ("<= " + one_decimal(t.most_floors)).c_str(), ratio_met ? "met" : "NOT");
    // Without a peer time the row ends after the frame's columns, and just the floor target
    // counts.
    if (const double peer_ns = ns(t.peer); peer_ns != 0) {
      const double speed_up = peer_ns / frame_ns;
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

}  // namespace kelmori

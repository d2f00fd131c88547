// SPDX-License-Identifier: MIT
#pragma once
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace kelmori {

// The benchmark's targets: each scene frame as a multiple of BM_MemoryFloor and as a speed-up
// over the SDL2 peer frame closest to it, all from this run. Fed the runs as a reporter sees
// them; single runs count, and of repeated ones the median.
class TargetSummary {
 public:
  void add(const std::vector<benchmark::BenchmarkReporter::Run>& runs);
  // The table that bench/run.sh reads, from its "Targets" line on; nothing without the floor.
  void print(std::FILE* out) const;

 private:
  std::map<std::string, double> m_ns;
};

// Whether a run is one that the summary and the console table show: a single run, or the
// median of repeated ones.
bool is_shown(const benchmark::BenchmarkReporter::Run& run);

}  // namespace kelmori

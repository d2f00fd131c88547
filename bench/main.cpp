// SPDX-License-Identifier: MIT
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "registry.h"
#include "target_summary.h"

namespace {

using benchmark::BenchmarkReporter;

// The console table in the order the benchmarks were registered, once all have run
// (repetitions may run interleaved), with single runs and the medians of repeated ones.
class OrderedConsoleReporter : public benchmark::ConsoleReporter {
 public:
  // Coloured only on a terminal.
  OrderedConsoleReporter()
      : ConsoleReporter(isatty(fileno(stdout)) ? OO_ColorTabular : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (kelmori::is_shown(run)) m_shown.push_back(run);
    }
  }

  void Finalize() override {
    std::stable_sort(m_shown.begin(), m_shown.end(), [](const Run& a, const Run& b) {
      return std::pair(a.family_index, a.per_family_instance_index) <
             std::pair(b.family_index, b.per_family_instance_index);
    });
    if (!m_shown.empty()) ConsoleReporter::ReportRuns(m_shown);
    ConsoleReporter::Finalize();
  }

 private:
  std::vector<Run> m_shown;
};

// The display reporter of --benchmark_format, with the target summary added after it: on
// stdout below the console table, on stderr beside JSON or CSV so that their output stays
// what the tools that read it expect. Files of --benchmark_out are Google Benchmark's own.
class WithTargets : public BenchmarkReporter {
 public:
  WithTargets(std::unique_ptr<BenchmarkReporter> shown, std::FILE* summary_out)
      : m_shown(std::move(shown)), m_summary_out(summary_out) {}

  bool ReportContext(const Context& context) override { return m_shown->ReportContext(context); }
  void ReportRuns(const std::vector<Run>& runs) override {
    m_summary.add(runs);
    m_shown->ReportRuns(runs);
  }
  void Finalize() override {
    m_shown->Finalize();
    m_shown->GetOutputStream().flush();
    m_summary.print(m_summary_out);
  }

 private:
  std::unique_ptr<BenchmarkReporter> m_shown;
  std::FILE* m_summary_out;
  kelmori::TargetSummary m_summary;
};

// --benchmark_format as Google Benchmark reads it: the environment's BENCHMARK_FORMAT, then the
// last flag given. Called before benchmark::Initialize, which takes its flags out of argv.
std::string benchmark_format(int argc, char** argv) {
  const char* from_environment = std::getenv("BENCHMARK_FORMAT");
  std::string format = from_environment != nullptr ? from_environment : "console";
  const std::string flag = "--benchmark_format=";
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument.rfind(flag, 0) == 0) format = argument.substr(flag.size());
  }
  return format;
}

}  // namespace

int main(int argc, char** argv) {
  kelmori::register_memory_floor();
  kelmori::register_display_operations();
  kelmori::register_numeric_operations();
  kelmori::register_scene_frames();
  kelmori::register_sdl_peer();
  kelmori::register_scalers();
  kelmori::register_terminal_output();
  kelmori::register_seek();
  kelmori::register_loop_memory();
  const std::string format = benchmark_format(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::unique_ptr<BenchmarkReporter> reporter;
  if (format == "json") {
    reporter = std::make_unique<WithTargets>(std::make_unique<benchmark::JSONReporter>(), stderr);
  } else if (format == "csv") {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    reporter = std::make_unique<WithTargets>(std::make_unique<benchmark::CSVReporter>(), stderr);
#pragma GCC diagnostic pop
  } else if (format == "console") {
    reporter = std::make_unique<WithTargets>(std::make_unique<OrderedConsoleReporter>(), stdout);
  }
  // Any other format: Google Benchmark's own reporter says what it accepts.
  benchmark::RunSpecifiedBenchmarks(reporter.get());
  benchmark::Shutdown();
  return 0;
}

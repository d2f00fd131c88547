// SPDX-License-Identifier: MIT
#pragma once
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "runtime/timing.h"

namespace kelmori {

// A whole run of the demo lasts about this long on virtual time: what a bar measures against.
inline constexpr double kDemoSeconds = 69.6;

// What a recording ending at `end_at` timer counts (--to), if anywhere, measures against.
inline double recording_seconds(std::optional<std::int64_t> end_at) {
  return end_at ? std::min(kDemoSeconds, static_cast<double>(*end_at) / kTimerHz) : kDemoSeconds;
}

// How a recording reports its progress.
enum class ProgressStyle {
  Bar,      // a bar redrawn in place, for a terminal
  Summary,  // one line at the end, for a log
  Quiet,    // nothing
};

// Bar when stderr is a terminal, Summary when it is not, Quiet when asked to be.
ProgressStyle progress_style(bool quiet);

// The bar's line while the recording runs: virtual seconds done of those expected, the speed
// as a multiple of real time and the real time left at that speed. `real_seconds` is the real
// time spent so far.
std::string progress_bar(double done, double expected, double real_seconds);
// The bar's last line: a full bar, what was recorded, the speed and the real time it took.
std::string final_bar(const std::string& recorded, double done, double real_seconds);
// The line after the run: what was recorded where, in how long.
std::string progress_summary(const std::string& recorded, const std::string& target, double done,
                             double real_seconds);
// What a recording of `frames` whole frames holds: "4173 frames, 69.55 s of the demo".
std::string frames_recorded(std::int64_t frames, int fps);

// Reports on stderr how far a recording on virtual time has come.
class Progress {
 public:
  Progress(ProgressStyle style, std::string target, double expected_seconds);
  // Ends a bar that is still open on its own line, so that an error starts a line of its own.
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // `done` virtual seconds are recorded. Redraws the bar at most ten times a second.
  void update(double done);
  // The recording is complete, `recorded` (see frames_recorded()) `done` virtual seconds of
  // the run: the final bar, or the summary line.
  void finish(const std::string& recorded, double done);

 private:
  double real_seconds() const;
  void draw(const std::string& line);

  ProgressStyle m_style;
  std::string m_target;
  double m_expected;
  std::chrono::steady_clock::time_point m_start;
  std::chrono::steady_clock::time_point m_last_draw;
  bool m_open = false;  // a bar is on the line
};

}  // namespace kelmori

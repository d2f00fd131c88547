/*
 * Shows on stderr how far a recording has come: as a bar redrawn in place, as one line at the end,
 * or not at all. The style is settled from the quiet flag and from whether stderr is a terminal.
 * Progress then follows it: update() redraws the bar while the run goes on, and finish() draws the
 * full bar or prints the summary. m_open records that the cursor still stands on a bar's line, so
 * that the destructor ends that line when finish() has not.
 */
#include "host/recording/progress.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>

namespace kelmori {
namespace {

constexpr int kBarWidth = 30;

// Text past 255 characters is cut off, so progress_summary appends the target, which can be
// longer, outside this call.
std::string format(const char* pattern, auto... values) {
  char text[256];
  std::snprintf(text, sizeof text, pattern, values...);
  return text;
}

std::string minutes_and_seconds(double seconds) {
  // Rounded before the split, so that 59.6 s reads 1:00 and not 0:60.
  const long whole = std::lround(std::max(seconds, 0.0));
  return format("%ld:%02ld", whole / 60, whole % 60);
}

}  // namespace

ProgressStyle progress_style(bool quiet) {
  if (quiet) return ProgressStyle::Quiet;
  return isatty(STDERR_FILENO) ? ProgressStyle::Bar : ProgressStyle::Summary;
}

std::string progress_bar(double done, double expected, double real_seconds, bool finished) {
  // The run may go on a little past the estimate, or end early after a break key.
  const double total = std::max(expected, done);
  const double share = total > 0 ? done / total : 1.0;
  // Rounded down: 15 of 60 s is a share of 0.25 or 7.5 cells, drawn as 7 '#' and 23 '.'.
  const int filled = static_cast<int>(share * kBarWidth);
  std::string line = "[" + std::string(filled, '#') + std::string(kBarWidth - filled, '.') + "] ";
  line += format("%5.1f / %.0f s", done, total);
  if (real_seconds > 0 && done > 0) {
    const double speed = done / real_seconds;
    line += format("  %5.1fx real time  ", speed);
    line += finished ? "took " + minutes_and_seconds(real_seconds)
                     : minutes_and_seconds((total - done) / speed) + " left";
  }
  return line;
}

std::string progress_summary(const std::string& target, double done, double real_seconds) {
  std::string line = format("kelmori: recorded %.1f s of the demo into ", done) + target;
  line += format(" in %.1f s", real_seconds);
  if (real_seconds > 0) line += format(", %.1fx real time", done / real_seconds);
  return line;
}

Progress::Progress(ProgressStyle style, std::string target, double expected_seconds)
    : m_style(style),
      m_target(std::move(target)),
      m_expected(expected_seconds),
      m_start(std::chrono::steady_clock::now()),
      m_last_draw(m_start) {}

Progress::~Progress() {
  if (m_open) std::fputc('\n', stderr);
}

double Progress::real_seconds() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
}

void Progress::draw(double done, bool finished) {
  // Back to the start of the line, the new bar, and the rest of the old one erased.
  std::fprintf(stderr, "\r%s\033[K",
               progress_bar(done, m_expected, real_seconds(), finished).c_str());
  std::fflush(stderr);
  m_open = true;
}

void Progress::update(double done) {
  if (m_style != ProgressStyle::Bar) return;
  const auto now = std::chrono::steady_clock::now();
  // The first bar appears at once; after it, calls within 100 ms of the last drawing are dropped.
  if (m_open && now - m_last_draw < std::chrono::milliseconds(100)) return;
  m_last_draw = now;
  draw(done, false);
}

void Progress::finish(double done) {
  switch (m_style) {
    case ProgressStyle::Bar:
      // With the estimate set to what was really recorded, the share is 1 and the bar ends full
      // even after an early stop.
      m_expected = done;
      draw(done, true);
      std::fputc('\n', stderr);
      m_open = false;
      break;
    case ProgressStyle::Summary:
      std::fprintf(stderr, "%s\n", progress_summary(m_target, done, real_seconds()).c_str());
      break;
    case ProgressStyle::Quiet:
      break;
  }
}

}  // namespace kelmori

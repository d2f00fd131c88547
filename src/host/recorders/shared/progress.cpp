// SPDX-License-Identifier: MIT
#include "host/recorders/shared/progress.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>

namespace kelmori {
namespace {

constexpr int kBarWidth = 30;

std::string format(const char* pattern, auto... values) {
  char text[256];
  std::snprintf(text, sizeof text, pattern, values...);
  return text;
}

std::string minutes_and_seconds(double seconds) {
  const long whole = std::lround(std::max(seconds, 0.0));
  return format("%ld:%02ld", whole / 60, whole % 60);
}

std::string bar_of(double share) {
  const int filled = static_cast<int>(std::clamp(share, 0.0, 1.0) * kBarWidth);
  return "[" + std::string(filled, '#') + std::string(kBarWidth - filled, '.') + "] ";
}

// How many times real time a recording ran is told only for a second of the demo or more:
// over a few frames it measures the program's start, not the recorder.
constexpr double kShortestRunWithASpeed = 1.0;

bool speed_tells(double done, double real_seconds) {
  return real_seconds > 0 && done >= kShortestRunWithASpeed;
}

std::string speed(double done, double real_seconds) {
  return format("  %5.1fx real time  ", done / real_seconds);
}

}  // namespace

ProgressStyle progress_style(bool quiet) {
  if (quiet) return ProgressStyle::Quiet;
  return isatty(STDERR_FILENO) ? ProgressStyle::Bar : ProgressStyle::Summary;
}

std::string progress_bar(double done, double expected, double real_seconds) {
  // The run may go on a little past the estimate, or end early after a break key.
  const double total = std::max(expected, done);
  std::string line = bar_of(total > 0 ? done / total : 1.0) + format("%5.1f / %.0f s", done, total);
  if (speed_tells(done, real_seconds)) {
    line += speed(done, real_seconds) + minutes_and_seconds((total - done) * real_seconds / done) +
            " left";
  }
  return line;
}

std::string final_bar(const std::string& recorded, double done, double real_seconds) {
  std::string line = bar_of(1.0) + recorded;
  if (real_seconds <= 0 || done <= 0) return line;
  line += speed_tells(done, real_seconds) ? speed(done, real_seconds) : std::string("  ");
  return line + "took " + minutes_and_seconds(real_seconds);
}

std::string progress_summary(const std::string& recorded, const std::string& target, double done,
                             double real_seconds) {
  std::string line = "kelmori: recorded " + recorded + " into " + target;
  line += format(" in %.1f s", real_seconds);
  if (speed_tells(done, real_seconds)) line += format(", %.1fx real time", done / real_seconds);
  return line;
}

std::string frames_recorded(std::int64_t frames, int fps) {
  // The length to the millisecond, without the zeros after the last digit that counts.
  std::string seconds = format("%.3f", static_cast<double>(frames) / fps);
  while (seconds.back() == '0') seconds.pop_back();
  if (seconds.back() == '.') seconds.pop_back();
  return format("%lld frame%s, ", static_cast<long long>(frames), frames == 1 ? "" : "s") +
         seconds + " s of the demo";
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

void Progress::draw(const std::string& line) {
  // Back to the start of the line, the new bar, and the rest of the old one erased.
  std::fprintf(stderr, "\r%s\033[K", line.c_str());
  std::fflush(stderr);
  m_open = true;
}

void Progress::update(double done) {
  if (m_style != ProgressStyle::Bar) return;
  const auto now = std::chrono::steady_clock::now();
  if (m_open && now - m_last_draw < std::chrono::milliseconds(100)) return;
  m_last_draw = now;
  draw(progress_bar(done, m_expected, real_seconds()));
}

void Progress::finish(const std::string& recorded, double done) {
  switch (m_style) {
    case ProgressStyle::Bar:
      draw(final_bar(recorded, done, real_seconds()));
      std::fputc('\n', stderr);
      m_open = false;
      break;
    case ProgressStyle::Summary:
      std::fprintf(stderr, "%s\n",
                   progress_summary(recorded, m_target, done, real_seconds()).c_str());
      break;
    case ProgressStyle::Quiet:
      break;
  }
}

}  // namespace kelmori

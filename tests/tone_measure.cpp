// SPDX-License-Identifier: MIT
#include "tone_measure.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

namespace kelmori::testing {

// Turns 16-bit samples into numbers that tests can compare: frequency, level, peak and stretches
// of sound. Frequency rests on interpolated rising crossings, while level comes from a windowed
// one-bin filter. The window is shared state between level calls; the other measurements keep
// nothing.
std::vector<double> rising_crossings(std::span<const std::int16_t> samples) {
  std::vector<double> crossings;
  for (std::size_t n = 1; n < samples.size(); ++n) {
    const double before = samples[n - 1];
    const double after = samples[n];
    // A sample of exactly 0 ends a crossing but cannot start one, so -1, 0, 1 counts once. For
    // -100 at 4 and 300 at 5 the result is 4.25.
    if (before < 0 && after >= 0) crossings.push_back(n - 1 + before / (before - after));
  }
  return crossings;
}

double measured_frequency(std::span<const std::int16_t> samples, int sample_rate) {
  const std::vector<double> crossings = rising_crossings(samples);
  if (crossings.size() < 2) return 0;
  // N crossings span N - 1 periods: 10, 58 and 106 at 48000 Hz give 2 * 48000 / 96 = 1000 Hz.
  return (crossings.size() - 1) * sample_rate / (crossings.back() - crossings.front());
}

namespace {

// The four-term Blackman-Harris window over `size` samples, and its sum; kept for the last
// size asked for, as a test measures many frequencies of one stretch.
const std::vector<double>& blackman_harris(std::size_t size) {
  // A call with another size overwrites the contents behind references returned earlier.
  static std::vector<double> window;
  if (window.size() != size) {
    window.resize(size);
    for (std::size_t n = 0; n < size; ++n) {
      const double t = 2 * std::numbers::pi * static_cast<double>(n) / static_cast<double>(size);
      window[n] =
          0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2 * t) - 0.01168 * std::cos(3 * t);
    }
  }
  return window;
}

}  // namespace

double level_db(std::span<const std::int16_t> samples, double frequency, int sample_rate) {
  const std::vector<double>& window = blackman_harris(samples.size());
  const double w = 2 * std::numbers::pi * frequency / sample_rate;
  const double c = 2 * std::cos(w);
  double s1 = 0, s2 = 0, window_sum = 0;
  for (std::size_t n = 0; n < samples.size(); ++n) {
    window_sum += window[n];
    const double s0 = samples[n] * window[n] + c * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  // Rounding can push a power near zero below it, which would make the square root NaN.
  const double power = std::max(s1 * s1 + s2 * s2 - c * s1 * s2, 0.0);
  // A real sine puts half its amplitude at the positive frequency, hence the 2; the division
  // undoes the window's gain.
  const double amplitude = 2 * std::sqrt(power) / window_sum;
  // The floor keeps the logarithm finite: silence reads about -330 dB.
  return 20 * std::log10(std::max(amplitude, 1e-12) / 32768);
}

int peak(std::span<const std::int16_t> samples) {
  int most = 0;
  // The result can be 32768, which int16_t cannot hold.
  for (const std::int16_t s : samples) most = std::max(most, std::abs(static_cast<int>(s)));
  return most;
}

std::vector<SoundRun> sound_runs(std::span<const std::int16_t> samples, int threshold,
                                 std::int64_t bridge) {
  std::vector<SoundRun> runs;
  for (std::size_t n = 0; n < samples.size(); ++n) {
    if (std::abs(static_cast<int>(samples[n])) < threshold) continue;
    const auto at = static_cast<std::int64_t>(n);
    // With last at 10 and a loud sample at 14, three quieter ones lie between, so a bridge of 3
    // merges them and 2 does not.
    if (!runs.empty() && at - runs.back().last - 1 <= bridge) {
      runs.back().last = at;
    } else {
      runs.push_back({at, at});
    }
  }
  return runs;
}

}  // namespace kelmori::testing

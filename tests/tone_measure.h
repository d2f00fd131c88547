// SPDX-License-Identifier: MIT
#pragma once
#include <cstdint>
#include <span>
#include <vector>

namespace kelmori::testing {

// Where the samples cross zero going up, in samples, interpolated between the two samples
// around each crossing.
std::vector<double> rising_crossings(std::span<const std::int16_t> samples);

// The frequency of a periodic stretch of samples, in Hz, from its rising zero crossings.
double measured_frequency(std::span<const std::int16_t> samples, int sample_rate);

// The level of one frequency in a stretch of samples, relative to full scale, in dB: a
// Blackman-Harris window against leakage from the strong components, then Goertzel's
// algorithm. A full-scale sine gives about 0 dB.
double level_db(std::span<const std::int16_t> samples, double frequency, int sample_rate);

// The largest magnitude of the samples.
int peak(std::span<const std::int16_t> samples);

// The runs of sound: [first, last] sample of each stretch with a sample of at least
// `threshold` in magnitude, stretches apart by at most `bridge` quieter samples merged into one.
struct SoundRun {
  std::int64_t first;
  std::int64_t last;
};
std::vector<SoundRun> sound_runs(std::span<const std::int16_t> samples, int threshold,
                                 std::int64_t bridge);

}  // namespace kelmori::testing

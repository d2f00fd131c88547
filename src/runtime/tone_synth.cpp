// SPDX-License-Identifier: MIT
#include "runtime/tone_synth.h"

#include "runtime/tone_changes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>

#include "runtime/timing.h"

namespace kelmori {
namespace {

// A band-limited step is a windowed sinc, integrated: kTaps samples long, its middle at
// kToneSynthDelay, tabulated at kPhases points a sample. Its cut-off lies at 5/12 of the sample
// rate (20 kHz at 48 kHz); the Kaiser window takes what lies above the Nyquist frequency down
// by about 90 dB, so the harmonics of even the highest notes do not fold back as a whine.
constexpr int kTaps = 2 * kToneSynthDelay;
constexpr int kPhases = 256;
constexpr double kCutoff = 5.0 / 12.0;  // of the sample rate (also in set_divisor)
constexpr double kKaiserBeta = 9.0;

// Units of time within the wave in one sample (see ToneSynth's members).
constexpr std::int64_t kUnitsPerSample = 2 * kTimerHz;

// The full level: a quarter of full scale, -12 dBFS. The band-limited edges overshoot it by
// about a tenth, and the speaker's high-pass lets a low note's half-waves sag and swing past
// it by less than half; that stays far from clipping.
constexpr double kFullLevel = 32767.0 / 4;

// The speaker: a small cone passes little above a few kHz (one pole at 4 kHz), and nothing at
// DC (one pole at 20 Hz), so a tone's start and end settle back to zero.
constexpr double kSpeakerLowPassHz = 4000;
constexpr double kSpeakerHighPassHz = 20;

// Below this a filter state is flushed to 0: the tail of a silence neither drifts into
// denormal numbers (slow) nor keeps the synthesiser from its quick path of zeros.
constexpr double kNegligible = 1e-20;

double bessel_i0(double x) {
  // The power series: its terms fall fast enough for the window's arguments (at most 9).
  double sum = 1, term = 1;
  for (int k = 1; k < 60; ++k) {
    term *= (x / (2 * k)) * (x / (2 * k));
    sum += term;
  }
  return sum;
}

// 1 - step(x / kPhases), for x from 0 to kTaps * kPhases; two entries of 0 beyond, for the
// interpolation at the very end.
using StepTable = std::array<double, kTaps * kPhases + 2>;

StepTable make_step_table() {
  constexpr int kPoints = kTaps * kPhases;
  constexpr double kMiddle = kTaps / 2.0;
  // The impulse at every half point, integrated by Simpson's rule over each point's interval.
  const auto impulse = [&](double x) {
    const double from_middle = x - kMiddle;
    const double z = 2 * kCutoff * from_middle;
    const double sinc = z == 0 ? 1.0 : std::sin(std::numbers::pi * z) / (std::numbers::pi * z);
    const double r = from_middle / kMiddle;
    const double window = bessel_i0(kKaiserBeta * std::sqrt(std::max(0.0, 1 - r * r)));
    return sinc * window;
  };
  std::array<double, kPoints + 1> step{};
  for (int k = 0; k < kPoints; ++k) {
    const double x = static_cast<double>(k) / kPhases;
    const double h = 1.0 / kPhases;
    step[k + 1] = step[k] + (impulse(x) + 4 * impulse(x + h / 2) + impulse(x + h)) * h / 6;
  }
  StepTable table{};
  for (int k = 0; k <= kPoints; ++k) table[k] = 1 - step[k] / step[kPoints];
  table[kPoints] = table[kPoints + 1] = 0;
  return table;
}

const StepTable& step_table() {
  static const StepTable table = make_step_table();
  return table;
}

std::int16_t to_sample(double value) {
  return static_cast<std::int16_t>(std::clamp(std::nearbyint(value), -32768.0, 32767.0));
}

}  // namespace

std::int64_t sample_at(std::int64_t counts, int sample_rate) {
  const std::int64_t scaled = counts * sample_rate;
  // Rounded up, also for moments before the start.
  return scaled >= 0 ? (scaled + kTimerHz - 1) / kTimerHz : -(-scaled / kTimerHz);
}

ToneSynth::ToneSynth(const ToneSettings& settings)
    : m_half_wave_per_divisor(settings.sample_rate),
      m_gain(kFullLevel * std::clamp(settings.volume, 0, 100) / 100),
      m_speaker(settings.speaker),
      m_low_pass_coefficient(
          1 - std::exp(-2 * std::numbers::pi * kSpeakerLowPassHz / settings.sample_rate)),
      m_high_pass_coefficient(
          std::exp(-2 * std::numbers::pi * kSpeakerHighPassHz / settings.sample_rate)) {
  step_table();  // built now rather than in the middle of a sound callback
}

void ToneSynth::set_divisor(std::uint16_t divisor) {
  // A tone above the band limit has no audible part: treat it as silence. In whole numbers:
  // 1193180 / divisor > 5/12 of the rate.
  if (12 * kTimerHz > 5 * std::int64_t{divisor} * m_half_wave_per_divisor) divisor = 0;
  if (divisor == 0) {
    if (m_running == 0) return;
    if (m_level == 0) {
      // The rising edge that starts the tone has not come yet: nothing sounded.
      m_running = 0;
    } else {
      m_stopping = true;
    }
    return;
  }
  if (m_running == 0) {
    // A tone from rest starts with its rising edge at the next sample.
    m_running = divisor;
    m_to_edge = 0;
  } else if (divisor != m_running) {
    // The phase carries on: what is left of this half-wave runs at the new pace.
    m_to_edge = m_to_edge * divisor / m_running;
    m_running = divisor;
  }
  m_stopping = false;
}

// The wave steps at a moment `before_next` units before sample `sample` + 1. The ideal step
// changes the level at once; the ring holds what the band-limited step still lacks of it in
// the samples after, added up with the other edges' tails.
void ToneSynth::edge(std::int64_t sample, std::int64_t before_next) {
  const int level = m_stopping ? 0 : (m_level == 0 ? 1 : -m_level);
  const double delta = level - m_level;
  m_level = level;
  if (m_stopping) {
    m_running = 0;
    m_stopping = false;
  } else {
    m_to_edge += m_running * m_half_wave_per_divisor;
  }
  const StepTable& table = step_table();
  const std::int64_t scaled = before_next * kPhases;
  const int phase = static_cast<int>(scaled / kUnitsPerSample);
  const double fraction =
      static_cast<double>(scaled % kUnitsPerSample) / static_cast<double>(kUnitsPerSample);
  for (int i = 0; i < kTaps; ++i) {
    const int k = i * kPhases + phase;
    const double tail = table[k] + fraction * (table[k + 1] - table[k]);
    m_ring[(sample + 1 + i) & 63] += delta * tail;
  }
  m_quiet_since = sample + 1 + kTaps;
}

double ToneSynth::speaker(double x) {
  if (m_speaker == Speaker::Raw) return x;
  m_low_pass += m_low_pass_coefficient * (x - m_low_pass);
  m_high_pass = m_high_pass_coefficient * (m_high_pass + m_low_pass - m_high_pass_input);
  m_high_pass_input = m_low_pass;
  if (std::abs(m_low_pass) < kNegligible) m_low_pass = 0;
  if (std::abs(m_high_pass) < kNegligible) m_high_pass = 0;
  if (std::abs(m_high_pass_input) < kNegligible) m_high_pass_input = 0;
  return m_high_pass;
}

void ToneSynth::render(std::int16_t* out, std::size_t count) {
  for (std::size_t n = 0; n < count; ++n) {
    if (m_running == 0 && m_sample >= m_quiet_since && m_low_pass == 0 && m_high_pass == 0 &&
        m_high_pass_input == 0) {
      // At rest, every tail added and the speaker settled: only zeros follow, the same zeros
      // the loop below would make.
      std::memset(out + n, 0, (count - n) * sizeof(std::int16_t));
      m_sample += static_cast<std::int64_t>(count - n);
      return;
    }
    double& tail = m_ring[m_sample & 63];
    const double x = m_level - tail;
    tail = 0;
    // The edges before the next sample: at most one, as a half-wave within the band limit is
    // longer than a sample.
    while (m_running != 0 && m_to_edge < kUnitsPerSample) {
      edge(m_sample, kUnitsPerSample - m_to_edge);
    }
    if (m_running != 0) m_to_edge -= kUnitsPerSample;
    out[n] = to_sample(speaker(x) * m_gain);
    ++m_sample;
  }
}

std::vector<std::int16_t> render_tone_changes(const std::vector<ToneChange>& changes,
                                              std::int64_t end, const ToneSettings& settings) {
  // Rendered kToneSynthDelay samples ahead, so that each band-limited step is centred on its
  // own change's sample, then that lead is cut off.
  const std::int64_t total = std::max<std::int64_t>(sample_at(end, settings.sample_rate), 0);
  const std::int64_t rendered = total + kToneSynthDelay;
  std::vector<std::int16_t> samples(static_cast<std::size_t>(rendered));
  ToneCursor cursor{.synth = ToneSynth(settings)};
  render_changes(cursor, changes, rendered, settings.sample_rate, samples.data());
  samples.erase(samples.begin(), samples.begin() + kToneSynthDelay);
  return samples;
}

}  // namespace kelmori

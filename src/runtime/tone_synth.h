// SPDX-License-Identifier: MIT
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kelmori {

// How the tone output sounds on today's machines.
enum class Speaker {
  Small,  // a small speaker: a gentle low-pass and a DC-blocking high-pass near 20 Hz
  Raw,    // the bare band-limited square wave
};

struct ToneSettings {
  int sample_rate = 48000;
  Speaker speaker = Speaker::Small;
  int volume = 100;  // 0 to 100
};

// A change of the tone output: from `at` (timer counts since program start) the square wave
// runs with this timer divisor (1193180 / divisor Hz), 0 meaning silence.
struct ToneChange {
  std::int64_t at;
  std::uint16_t divisor;
  friend bool operator==(const ToneChange&, const ToneChange&) = default;
};

// The sample at or after a moment given in timer counts: ceil(counts * rate / 1193180).
std::int64_t sample_at(std::int64_t counts, int sample_rate);

// ToneSynth's output lags the tone by this many samples: a band-limited step is centred this
// far after the moment of its change, so a change's sound starts ahead of its middle.
inline constexpr int kToneSynthDelay = 16;

// The square wave of the tone output, band-limited (no aliasing), at a moderate level that
// never clips, through the chosen speaker. Its state carries over from one render to the
// next, so a stream rendered in pieces equals the stream rendered at once. Silence comes at
// the end of the half-wave in progress, where the wave has an edge anyway, so it does not
// click; a new tone starts at once, on the rising edge. A tone above the band limit
// (a divisor below about 60) is inaudible and renders as silence.
class ToneSynth {
 public:
  explicit ToneSynth(const ToneSettings& settings);
  // From the next sample on, the tone has this timer divisor; 0 is silence.
  void set_divisor(std::uint16_t divisor);
  // Appends `count` samples, 16-bit signed mono.
  void render(std::int16_t* out, std::size_t count);

 private:
  void edge(std::int64_t sample, std::int64_t before_next);
  double speaker(double x);

  // Time within the wave is counted exactly, in units of 1 / (2 * 1193180 * rate) s: a
  // sample is 2 * 1193180 units, a half-wave of divisor d is d * rate units.
  std::int64_t m_half_wave_per_divisor;  // units of a half-wave per divisor step: the rate
  double m_gain;                         // full level, in sample values
  Speaker m_speaker;
  double m_low_pass_coefficient;
  double m_high_pass_coefficient;

  std::int64_t m_sample = 0;       // the next sample to make
  std::uint16_t m_running = 0;     // the divisor the wave runs at, 0 when it is at rest
  bool m_stopping = false;         // at rest from the next edge on
  int m_level = 0;                 // +1, -1 or 0 between edges
  std::int64_t m_to_edge = 0;      // units from the next sample to the next edge
  std::int64_t m_quiet_since = 0;  // the sample after the last edge's tail
  double m_ring[64] = {};          // the edges' tails still to add, by sample modulo 64
  double m_low_pass = 0;           // speaker state
  double m_high_pass = 0;
  double m_high_pass_input = 0;
};

// The tone output of a whole run on virtual time, from its start to `end` timer counts,
// rendered sample by sample: each change takes effect at sample_at(change.at).
std::vector<std::int16_t> render_tone_changes(const std::vector<ToneChange>& changes,
                                              std::int64_t end, const ToneSettings& settings);

}  // namespace kelmori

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

// The square wave of the tone output, band-limited (no aliasing), at a moderate level that
// never clips, through the chosen speaker. Its state carries over from one render to the
// next, so a stream rendered in pieces equals the stream rendered at once.
class ToneSynth {
 public:
  explicit ToneSynth(const ToneSettings& settings);
  // From the next sample on, the tone has this timer divisor; 0 is silence.
  void set_divisor(std::uint16_t divisor);
  // Appends `count` samples, 16-bit signed mono.
  void render(std::int16_t* out, std::size_t count);

 private:
  // (implementation state)
};

// The tone output of a whole run on virtual time, from its start to `end` timer counts,
// rendered sample by sample: each change takes effect at sample_at(change.at).
std::vector<std::int16_t> render_tone_changes(const std::vector<ToneChange>& changes,
                                              std::int64_t end, const ToneSettings& settings);

}  // namespace kelmori

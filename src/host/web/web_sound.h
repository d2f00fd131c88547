// SPDX-License-Identifier: MIT
#pragma once
#include <cstdint>
#include <vector>

#include "host/sound/music_drive.h"
#include "host/sound/tone_feed.h"
#include "host/web/page_clock.h"
#include "runtime/tone_synth.h"

namespace kelmori {

// The tone through Web Audio. The music ticks are counted on the samples made, as on a sound
// device's own sample clock, a short lead ahead of what the context plays, so the demo's clock
// follows the tune. Where the page has its tone worklet, each animation frame hands it those
// samples and, after them, the samples the queued tune will make next, far enough ahead that
// a main thread busy for a quarter of a second leaves the worklet enough to play; it plays
// each at its frame of the context's clock, and a sample that arrives again replaces the one
// it had. Should it run out (a tab frozen longer), it holds the stream and goes on from the
// next sample. Without the worklet each stretch is scheduled as a buffer at its exact sample,
// a deeper lead ahead. Without a running context the music ticks follow the page's time and
// nothing is heard, so a tune still takes its time. While the page holds the context (a
// hidden tab) nothing is made, so the sound goes on from the same sample afterwards.
class WebSound {
 public:
  // `rate`: the context's sample rate, 0 when there is no context.
  WebSound(const ToneSettings& settings, int rate, MusicDrive& drive, const PageClock& clock);
  // The worklet stops at the last sample made: a run that ends leaves nothing to play.
  ~WebSound();
  WebSound(const WebSound&) = delete;
  WebSound& operator=(const WebSound&) = delete;

  // Makes the sound up to now plus the lead.
  void pump();

 private:
  void pump_worklet(double audio_seconds, bool moved);
  void pump_buffers(double audio_seconds, bool moved);
  void make(std::int64_t until, bool audible);

  ToneFeed m_feed;
  int m_rate;
  const PageClock& m_clock;
  bool m_worklet = false;  // the page's tone worklet plays the samples
  bool m_audible = false;  // the context ran at the last pump
  bool m_held = false;     // the page held the context at the last pump
  double m_origin_s = 0;   // the context's time of sample 0, while audible (buffers)
  double m_origin_ms = 0;  // the page's time of sample 0, while not
  // The worklet's stream: the context's frame of its sample 0, and the end of what it was
  // handed.
  std::int64_t m_origin_frame = 0;
  std::int64_t m_sent = 0;
  std::vector<std::int16_t> m_buffer;
  std::vector<std::int16_t> m_ahead;  // the preview
};

}  // namespace kelmori

// SPDX-License-Identifier: MIT
#pragma once
#include <cstdint>
#include <vector>

#include "host/sound/music_drive.h"
#include "host/sound/tone_feed.h"
#include "host/web/page_clock.h"
#include "runtime/tone_synth.h"

namespace kelmori {

// The tone through Web Audio. At each animation frame the samples up to a short lead ahead of
// the context's clock are made (the music ticks counted on them, as on a sound device's own
// sample clock) and handed over, each stretch scheduled at its exact sample. Without a
// running context the music ticks follow the page's time and nothing is heard, so a tune
// still takes its time. While the page holds the context (a hidden tab) nothing is made, so
// the sound goes on from the same sample afterwards.
class WebSound {
 public:
  // `rate`: the context's sample rate, 0 when there is no context.
  WebSound(const ToneSettings& settings, int rate, MusicDrive& drive, const PageClock& clock);

  // Makes the sound up to now plus the lead.
  void pump();

 private:
  void make(std::int64_t until, bool audible);

  ToneFeed m_feed;
  int m_rate;
  const PageClock& m_clock;
  bool m_audible = false;  // the context ran at the last pump
  bool m_held = false;     // the page held the context at the last pump
  double m_origin_s = 0;   // the context's time of sample 0, while audible
  double m_origin_ms = 0;  // the page's time of sample 0, while not
  std::vector<std::int16_t> m_buffer;
};

}  // namespace kelmori

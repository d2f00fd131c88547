// SPDX-License-Identifier: MIT
#include "host/web/web_sound.h"

#include <algorithm>
#include <utility>

#include "host/web/page_bridge.h"

namespace kelmori {
namespace {

// How far ahead of the context's clock the sound is made: more than an animation frame, so
// a frame that comes late leaves no gap.
constexpr double kLeadSeconds = 0.06;
// The longest stretch made at once.
constexpr std::int64_t kChunk = 4096;

ToneSettings at_rate(ToneSettings settings, int rate) {
  if (rate > 0) settings.sample_rate = rate;
  return settings;
}

}  // namespace

WebSound::WebSound(const ToneSettings& settings, int rate, MusicDrive& drive,
                   const PageClock& clock)
    : m_feed(at_rate(settings, rate), drive),
      m_rate(at_rate(settings, rate).sample_rate),
      m_clock(clock),
      m_origin_ms(clock.now_ms()),
      m_buffer(kChunk) {}

void WebSound::pump() {
  const page::AudioClock audio = page::audio_clock();
  // The page holds the context (the tab is hidden, or the context is resuming): nothing is
  // made, so nothing goes unheard, and the music ticks, counted on what is made, wait too. The
  // context's clock stood still with it, so the sound goes on from the next sample.
  if (audio.state == page::AudioClock::State::Held) {
    m_held = true;
    return;
  }
  const bool was_held = std::exchange(m_held, false);
  // After a seek the samples count from the new moment, which sounds from now on.
  const bool moved = m_feed.take_resume();
  const double made = static_cast<double>(m_feed.samples());
  if (audio.state == page::AudioClock::State::Absent) {
    // No context, or not running: the page's time counts the samples, silently, from where
    // they stood.
    if (m_audible || moved || was_held) m_origin_ms = m_clock.now_ms() - made * 1000 / m_rate;
    m_audible = false;
    make(static_cast<std::int64_t>((m_clock.now_ms() - m_origin_ms) * m_rate / 1000), false);
    return;
  }
  // Sound starts, or comes back after a stall, a lead ahead of what the context plays now.
  const double audio_now = audio.seconds;
  if (!m_audible || moved || m_origin_s + made / m_rate < audio_now) {
    m_origin_s = audio_now + kLeadSeconds - made / m_rate;
  }
  m_audible = true;
  make(static_cast<std::int64_t>((audio_now + kLeadSeconds - m_origin_s) * m_rate), true);
}

void WebSound::make(std::int64_t until, bool audible) {
  while (m_feed.samples() < until) {
    const std::int64_t first = m_feed.samples();
    const int count = static_cast<int>(std::min(kChunk, until - first));
    m_feed.fill(m_buffer.data(), count);
    const bool quiet = std::all_of(m_buffer.begin(), m_buffer.begin() + count,
                                   [](std::int16_t sample) { return sample == 0; });
    // Stretches of silence are not handed over: the context is silent between sounds anyway.
    if (audible && !quiet) {
      page::audio_play(m_buffer.data(), count, first,
                       m_origin_s + static_cast<double>(first) / m_rate);
    }
  }
}

}  // namespace kelmori

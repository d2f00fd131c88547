#include "host/sound/tone_feed.h"

#include <algorithm>

#include "runtime/timing.h"

namespace kelmori {

ToneFeed::ToneFeed(const ToneSettings& settings, MusicDrive& drive)
    : m_drive(drive), m_synth(settings), m_sample_rate(settings.sample_rate) {}

bool ToneFeed::take_resume() {
  const auto resume = m_drive.take_resume();
  if (!resume) return false;
  // The program went to another moment: the sound goes on from the recorder's there.
  m_synth = resume->tone;
  m_samples = resume->sample;
  m_next_tick = resume->next_tick;
  return true;
}

void ToneFeed::fill(std::int16_t* out, std::int64_t count) {
  take_resume();
  const std::int64_t end = m_samples + count;
  while (m_samples < end) {
    // The ticks that fall on this sample take effect before it is made.
    while (sample_at(m_next_tick * kCountsPerMusicTick, m_sample_rate) <= m_samples) {
      m_synth.set_divisor(m_drive.tick(m_next_tick).divisor);
      ++m_next_tick;
    }
    const std::int64_t next_at = sample_at(m_next_tick * kCountsPerMusicTick, m_sample_rate);
    const std::int64_t run = std::min(end, next_at) - m_samples;
    m_synth.render(out, static_cast<std::size_t>(run));
    out += run;
    m_samples += run;
  }
  m_drive.ticks_done();
}

}  // namespace kelmori

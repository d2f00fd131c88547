// SPDX-License-Identifier: MIT
#include "host/sound/tone_feed.h"

#include "runtime/timing.h"
#include "runtime/tone_changes.h"

namespace kelmori {

ToneFeed::ToneFeed(const ToneSettings& settings, MusicDrive& drive)
    : m_drive(drive), m_cursor{.synth = ToneSynth(settings)}, m_sample_rate(settings.sample_rate) {}

bool ToneFeed::take_resume() {
  const auto resume = m_drive.take_resume();
  if (!resume) return false;
  // The program went to another moment: the sound goes on from the recorder's there.
  m_cursor.synth = resume->tone;
  m_cursor.made = resume->sample;
  m_next_tick = resume->next_tick;
  return true;
}

void ToneFeed::fill(std::int16_t* out, std::int64_t count) {
  take_resume();
  const std::int64_t end = m_cursor.made + count;
  // The music ticks that fall on these samples, each the tone's change at its sample.
  m_ticks.clear();
  while (sample_at(m_next_tick * kCountsPerMusicTick, m_sample_rate) < end) {
    m_ticks.push_back({m_next_tick * kCountsPerMusicTick, m_drive.tick(m_next_tick).divisor});
    ++m_next_tick;
  }
  m_cursor.next = 0;
  render_changes(m_cursor, m_ticks, end, m_sample_rate, out);
  m_drive.ticks_done();
}

}  // namespace kelmori

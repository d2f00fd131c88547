// SPDX-License-Identifier: MIT
#include "host/sound/tone_feed.h"

#include <algorithm>
#include <cmath>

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

namespace {

// A change of level glides over this many milliseconds from none to the tone's own.
constexpr double kLevelGlideMs = 10;

// Where music tick `index` falls, in timer counts of the sound's own clock, at `speed`.
std::int64_t tick_counts(std::int64_t index, PlaySpeed speed) {
  return speed.played(index * kCountsPerMusicTick);
}

}  // namespace

void ToneFeed::fill(std::int16_t* out, std::int64_t count) {
  take_resume();
  const PlaySpeed speed = m_drive.speed();
  const std::int64_t end = m_cursor.made + count;
  // The music ticks that fall on these samples, each the tone's change at its sample.
  m_ticks.clear();
  for (;; ++m_next_tick) {
    const std::int64_t at = tick_counts(m_next_tick, speed);
    if (sample_at(at, m_sample_rate) >= end) break;
    m_ticks.push_back({at, m_drive.tick(m_next_tick).divisor});
  }
  m_cursor.next = 0;
  render_changes(m_cursor, m_ticks, end, m_sample_rate, out);
  m_drive.ticks_done();
  m_level = scale(out, count, m_level, m_drive.level());
}

double ToneFeed::scale(std::int16_t* out, std::int64_t count, double from, double to) const {
  if (out == nullptr || (to == 1.0 && from == 1.0)) return from;
  const double step = 1.0 / (kLevelGlideMs * m_sample_rate / 1000);
  double level = from;
  for (std::int64_t i = 0; i < count; ++i) {
    if (level < to) level = std::min(to, level + step);
    if (level > to) level = std::max(to, level - step);
    const double value = std::nearbyint(out[i] * level);
    out[i] = static_cast<std::int16_t>(std::clamp(value, -32768.0, 32767.0));
  }
  return level;
}

std::int64_t ToneFeed::preview(std::vector<std::int16_t>& out, std::int64_t until, bool again) {
  MusicDrive::Ahead now = m_drive.ahead();
  Preview* last = m_preview ? &*m_preview : nullptr;
  const PlaySpeed speed = m_drive.speed();
  const double level = m_drive.level();
  // What fill makes next: its level glides on from where it stands to the drive's.
  const bool goes_on = !again && last != nullptr && last->cursor.made >= m_cursor.made &&
                       last->speed == speed && last->to_level == level &&
                       last->ahead.players == now.players &&
                       last->ahead.drain.has_value() == now.drain.has_value() &&
                       (!now.drain || last->ahead.drain->follow(*now.drain));
  if (!goes_on) {
    m_preview = Preview{.cursor = m_cursor,
                        .next_tick = m_next_tick,
                        .ahead = std::move(now),
                        .speed = speed,
                        .level = m_level,
                        .to_level = level};
  }
  Preview& at = *m_preview;
  const std::int64_t first = at.cursor.made;
  // The same ticks as fill's, each drained from the copy as MusicDrive drains the player; the
  // tune is known only while the copy plays: where it runs empty (or plays nothing), what
  // comes next is the program's to say, so the preview ends there.
  std::int64_t end = at.ended ? first : std::max(until, first);
  m_ticks.clear();
  while (!at.ended) {
    const std::int64_t sample = sample_at(tick_counts(at.next_tick, speed), m_sample_rate);
    if (sample >= until) break;
    std::uint16_t divisor = 0;
    if (at.ahead.drain) {
      at.ahead.drain->tick();
      divisor = at.ahead.drain->divisor();
    }
    if (!at.ahead.drain || !at.ahead.drain->playing()) {
      at.ended = true;
      end = std::max(sample, first);
      break;
    }
    m_ticks.push_back({tick_counts(at.next_tick, speed), divisor});
    ++at.next_tick;
  }
  out.resize(static_cast<std::size_t>(end - first));
  at.cursor.next = 0;
  render_changes(at.cursor, m_ticks, end, m_sample_rate, out.data());
  at.level = scale(out.data(), end - first, at.level, at.to_level);
  return first;
}

}  // namespace kelmori

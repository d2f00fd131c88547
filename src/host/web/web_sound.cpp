// SPDX-License-Identifier: MIT
#include "host/web/web_sound.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "host/web/page_bridge.h"

namespace kelmori {
namespace {

// How far ahead of the context's clock the samples, with their music ticks, are made: more
// than an animation frame, so a frame that comes late leaves no gap. The demo's clock leads
// what is heard by this much.
constexpr double kLeadSeconds = 0.06;
// How far ahead the worklet is handed the tune to come: a main-thread task of 250 ms, the
// animation frame after it and a late audio thread still leave it samples to play.
constexpr double kWorkletLeadSeconds = 0.5;
// Without the worklet the buffers are scheduled this far ahead, so that a long task of up
// to 200 ms leaves no gap; the demo's clock then leads what is heard by as much.
constexpr double kBufferLeadSeconds = 0.25;
// The longest stretch scheduled as one buffer.
constexpr std::int64_t kChunk = 4096;

ToneSettings at_rate(ToneSettings settings, int rate) {
  if (rate > 0) settings.sample_rate = rate;
  return settings;
}

bool silent(const std::int16_t* samples, std::int64_t count) {
  return std::all_of(samples, samples + count, [](std::int16_t sample) { return sample == 0; });
}

}  // namespace

WebSound::WebSound(const ToneSettings& settings, int rate, MusicDrive& drive,
                   const PageClock& clock)
    : m_feed(at_rate(settings, rate), drive),
      m_rate(at_rate(settings, rate).sample_rate),
      m_clock(clock),
      m_origin_ms(clock.now_ms()),
      m_buffer(kChunk) {}

WebSound::~WebSound() {
  if (m_worklet && m_audible) {
    page::audio_stream({.restart = true, .origin = m_origin_frame, .first = m_feed.samples()},
                       nullptr, 0);
  }
}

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
  // The worklet, once loaded, plays every stream that starts after it did.
  if (!m_audible) m_worklet = page::audio_worklet();
  if (m_worklet) {
    pump_worklet(audio.seconds, moved);
  } else {
    pump_buffers(audio.seconds, moved);
  }
}

void WebSound::pump_worklet(double audio_seconds, bool moved) {
  const std::int64_t now = std::llround(audio_seconds * m_rate);
  const std::int64_t from = m_feed.samples();
  const bool restart = !m_audible || moved;
  if (restart) {
    // Sound starts, or starts again at a new moment, a lead ahead of what the context plays.
    m_origin_frame = now + static_cast<std::int64_t>(kLeadSeconds * m_rate) - from;
    m_sent = from;
  } else {
    // Where the worklet ran out it held the stream, and said so; past the end of what it was
    // handed it holds it still, so a stall longer than the lead goes on from the next sample.
    if (const auto held = page::audio_origin()) {
      m_origin_frame = std::max(m_origin_frame, *held);
    }
    m_origin_frame = std::max(m_origin_frame, now - m_sent);
  }
  m_audible = true;
  const std::int64_t heard = now - m_origin_frame;
  // The samples due are made with their ticks; after them comes the preview of the tune to
  // come. Where the preview had to start again (the program changed the tune, or the stream is
  // new), both go in one piece from the first sample made now, replacing what the worklet held
  // from there on, so what the program did is heard; otherwise only the preview's new end.
  const std::int64_t due = std::max(from, heard + static_cast<std::int64_t>(kLeadSeconds * m_rate));
  const std::int64_t until =
      std::max(due, heard + static_cast<std::int64_t>(kWorkletLeadSeconds * m_rate));
  m_buffer.resize(static_cast<std::size_t>(due - from));
  m_feed.fill(m_buffer.data(), due - from);
  if (due > from) {
    page::audio_made(m_buffer.data(), static_cast<int>(due - from), from,
                     static_cast<double>(m_origin_frame + from) / m_rate);
  }
  const std::int64_t first = m_feed.preview(m_ahead, until, restart);
  const std::int16_t* piece = m_ahead.data();
  std::int64_t start = first;
  if (first == due && due > from) {
    m_buffer.insert(m_buffer.end(), m_ahead.begin(), m_ahead.end());
    piece = m_buffer.data();
    start = from;
  }
  // The preview ends early where the tune is not known (see ToneFeed::preview).
  const std::int64_t end = first + static_cast<std::int64_t>(m_ahead.size());
  const std::int64_t count = std::max(end, due) - start;
  if (count > 0 || restart) {
    page::audio_stream({.restart = restart, .origin = m_origin_frame, .first = start},
                       silent(piece, count) ? nullptr : piece, count);
    m_sent = start + count;
  }
}

void WebSound::pump_buffers(double audio_seconds, bool moved) {
  // Sound starts, or comes back after a stall, a lead ahead of what the context plays now.
  const double made = static_cast<double>(m_feed.samples());
  if (!m_audible || moved || m_origin_s + made / m_rate < audio_seconds) {
    m_origin_s = audio_seconds + kBufferLeadSeconds - made / m_rate;
  }
  m_audible = true;
  make(static_cast<std::int64_t>((audio_seconds + kBufferLeadSeconds - m_origin_s) * m_rate), true);
}

void WebSound::make(std::int64_t until, bool audible) {
  m_buffer.resize(kChunk);
  while (m_feed.samples() < until) {
    const std::int64_t first = m_feed.samples();
    const int count = static_cast<int>(std::min(kChunk, until - first));
    m_feed.fill(m_buffer.data(), count);
    // Stretches of silence are not handed over: the context is silent between sounds anyway.
    if (audible && !silent(m_buffer.data(), count)) {
      page::audio_play(m_buffer.data(), count, first,
                       m_origin_s + static_cast<double>(first) / m_rate);
    }
  }
}

}  // namespace kelmori

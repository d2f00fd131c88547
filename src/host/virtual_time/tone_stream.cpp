// SPDX-License-Identifier: MIT
#include "host/virtual_time/tone_stream.h"

#include <algorithm>

namespace kelmori {

ToneStream::ToneStream(const ToneSettings& settings)
    : m_sample_rate(settings.sample_rate), m_cursor{.synth = ToneSynth(settings)} {}

std::span<const std::int16_t> ToneStream::render_until(const std::vector<ToneChange>& changes,
                                                       std::int64_t end) {
  // The synthesiser runs kToneSynthDelay samples ahead of what it hands out, as the whole
  // run's rendering does before it cuts that lead off.
  const std::int64_t target = end + kToneSynthDelay;
  const std::int64_t from = m_cursor.made;
  m_samples.resize(static_cast<std::size_t>(std::max<std::int64_t>(target - from, 0)));
  render_changes(m_cursor, changes, target, m_sample_rate, m_samples.data());
  // The lead comes first and is dropped.
  const std::int64_t lead_left =
      std::clamp<std::int64_t>(kToneSynthDelay - from, 0, std::ssize(m_samples));
  m_samples.erase(m_samples.begin(), m_samples.begin() + static_cast<std::ptrdiff_t>(lead_left));
  return m_samples;
}

}  // namespace kelmori

#include "host/virtual_time/tone_stream.h"

#include <algorithm>

namespace kelmori {

ToneStream::ToneStream(const ToneSettings& settings)
    : m_sample_rate(settings.sample_rate), m_synth(settings) {}

std::span<const std::int16_t> ToneStream::render_until(const std::vector<ToneChange>& changes,
                                                       std::int64_t end) {
  // The synthesiser runs kToneSynthDelay samples ahead of what it hands out, as the whole
  // run's rendering does before it cuts that lead off.
  const std::int64_t target = end + kToneSynthDelay;
  m_samples.clear();
  while (m_made < target) {
    std::int64_t stop = target;
    if (m_next_change < changes.size()) {
      const ToneChange& change = changes[m_next_change];
      const std::int64_t at = std::max(sample_at(change.at, m_sample_rate), m_made);
      if (at == m_made) {
        m_synth.set_divisor(change.divisor);
        ++m_next_change;
        continue;
      }
      stop = std::min(stop, at);
    }
    const std::size_t old_size = m_samples.size();
    m_samples.resize(old_size + static_cast<std::size_t>(stop - m_made));
    m_synth.render(m_samples.data() + old_size, static_cast<std::size_t>(stop - m_made));
    // The lead comes first and is dropped.
    const std::int64_t lead_left = std::max<std::int64_t>(kToneSynthDelay - m_made, 0);
    if (lead_left > 0) {
      const std::int64_t drop = std::min<std::int64_t>(lead_left, stop - m_made);
      m_samples.erase(m_samples.begin() + static_cast<std::ptrdiff_t>(old_size),
                      m_samples.begin() + static_cast<std::ptrdiff_t>(old_size + drop));
    }
    m_made = stop;
  }
  return m_samples;
}

}  // namespace kelmori

#include "host/timeline/tone_marks.h"

#include <algorithm>

namespace kelmori {

ToneSynth ToneMarks::at(const std::vector<ToneChange>& changes, std::int64_t sample) {
  // The changes this run shares with the ones known; past a difference (none is expected of
  // the same program and settings) what is known is forgotten.
  const auto shared = static_cast<std::size_t>(
      std::mismatch(changes.begin(), changes.end(), m_changes.begin(), m_changes.end()).first -
      changes.begin());
  if (shared < m_changes.size() && shared < changes.size()) {
    m_changes.resize(shared);
    m_after.erase(m_after.begin() + static_cast<std::ptrdiff_t>(shared), m_after.end());
  }
  ToneSynth synth(m_settings);
  std::size_t next = 0;
  std::int64_t made = 0;
  if (shared > 0) {
    synth = m_after[shared - 1];
    made = sample_at(changes[shared - 1].at, m_settings.sample_rate);
    next = shared;
  }
  std::vector<std::int16_t> scratch(4096);
  const auto render_to = [&](std::int64_t end) {
    while (made < end) {
      const auto count = static_cast<std::size_t>(
          std::min<std::int64_t>(end - made, static_cast<std::int64_t>(scratch.size())));
      synth.render(scratch.data(), count);
      made += static_cast<std::int64_t>(count);
    }
  };
  for (; next < changes.size(); ++next) {
    render_to(sample_at(changes[next].at, m_settings.sample_rate));
    synth.set_divisor(changes[next].divisor);
    if (next == m_changes.size()) {
      m_changes.push_back(changes[next]);
      m_after.push_back(synth);
    }
  }
  render_to(sample);
  return synth;
}

}  // namespace kelmori

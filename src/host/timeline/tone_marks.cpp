// SPDX-License-Identifier: MIT
#include "host/timeline/tone_marks.h"

#include <algorithm>

#include "runtime/tone_changes.h"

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
  // From just after the last change known, or from the start.
  ToneCursor cursor{.synth = ToneSynth(m_settings)};
  if (shared > 0) {
    cursor = {.synth = m_after[shared - 1],
              .made = sample_at(changes[shared - 1].at, m_settings.sample_rate),
              .next = shared};
  }
  render_changes(cursor, changes, sample, m_settings.sample_rate, nullptr,
                 [&](std::size_t index, const ToneSynth& synth) {
                   if (index != m_changes.size()) return;
                   m_changes.push_back(changes[index]);
                   m_after.push_back(synth);
                 });
  return cursor.synth;
}

}  // namespace kelmori

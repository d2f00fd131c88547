// SPDX-License-Identifier: MIT
#pragma once
#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "runtime/tone_changes.h"

namespace kelmori {

// The tone output of a run on virtual time, rendered piece by piece while the run goes on:
// sample for sample what render_tone_changes() gives for the whole run at its end. So a
// recording can encode its sound beside its frames instead of holding it back to the end.
class ToneStream {
 public:
  explicit ToneStream(const ToneSettings& settings);

  // The samples from where the last call stopped up to sample `end` (not included). Every
  // change that takes effect before sample end + kToneSynthDelay must be in `changes` by
  // now: those before sample_at(now) - kToneSynthDelay, say, for changes that come in time
  // order. The span stays valid until the next call.
  std::span<const std::int16_t> render_until(const std::vector<ToneChange>& changes,
                                             std::int64_t end);

  // Samples handed out so far.
  std::int64_t rendered() const {
    return std::max<std::int64_t>(m_cursor.made - kToneSynthDelay, 0);
  }

 private:
  int m_sample_rate;
  // The synthesiser's first kToneSynthDelay samples are its lead, not handed out.
  ToneCursor m_cursor;
  std::vector<std::int16_t> m_samples;
};

}  // namespace kelmori

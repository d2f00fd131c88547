// SPDX-License-Identifier: MIT
#pragma once
#include <cstdint>
#include <vector>

#include "runtime/tone_synth.h"

namespace kelmori {

// The tone output's state just after each tone change the demo's runs have made. Every run
// from the program's start with the same settings makes the same changes up to its moment,
// so the tone at a moment is rendered from the last change before it rather than from the
// start: a seek into the tune costs a note's samples, not the tune's.
class ToneMarks {
 public:
  explicit ToneMarks(const ToneSettings& settings) : m_settings(settings) {}

  // The tone output of a run that made `changes` (in time order, none after sample
  // `sample`), as it stands once it has made the samples before `sample`.
  ToneSynth at(const std::vector<ToneChange>& changes, std::int64_t sample);

 private:
  ToneSettings m_settings;
  std::vector<ToneChange> m_changes;  // the changes known, in time order
  std::vector<ToneSynth> m_after;     // the tone output just after each
};

}  // namespace kelmori

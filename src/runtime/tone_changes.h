// SPDX-License-Identifier: MIT
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "runtime/tone_synth.h"

namespace kelmori {

// Where a tone output stands in the tune's changes: its synthesiser, the samples it has made
// and the next change to take effect.
struct ToneCursor {
  ToneSynth synth;
  std::int64_t made = 0;
  std::size_t next = 0;
};

// Called just after a change took effect, with its index and the synthesiser as it then is.
using AfterToneChange = std::function<void(std::size_t index, const ToneSynth& synth)>;

// The one loop by which every tone output plays the tune's changes: the recorder's whole run
// and its pieces, a seek's hand-over and a sound device's feed. Makes the samples from
// `cursor.made` up to `end` into `out` (end - made of them; null: made and dropped), each
// change from `cursor.next` on taking effect at sample_at(change.at, sample_rate), before that
// sample is made (at once where that sample is past); those at `end` too, so the synthesiser
// is left ready to make sample `end`. Changes after it wait for a later call.
void render_changes(ToneCursor& cursor, std::span<const ToneChange> changes, std::int64_t end,
                    int sample_rate, std::int16_t* out, const AfterToneChange& after = {});

}  // namespace kelmori

// SPDX-License-Identifier: MIT
#include "runtime/tone_changes.h"

#include <algorithm>
#include <array>

namespace kelmori {
namespace {

// Makes `count` samples into `out`, or through a scratch buffer where they are not wanted.
void make(ToneSynth& synth, std::int16_t* out, std::int64_t count) {
  if (out != nullptr) {
    synth.render(out, static_cast<std::size_t>(count));
    return;
  }
  // The synthesiser's phase, edge tails and speaker state advance only by rendering, so unwanted
  // samples are still made: 10000 go as 4096, 4096 and 1808.
  std::array<std::int16_t, 4096> scratch;
  while (count > 0) {
    const auto piece = std::min<std::int64_t>(count, scratch.size());
    synth.render(scratch.data(), static_cast<std::size_t>(piece));
    count -= piece;
  }
}

}  // namespace

void render_changes(ToneCursor& cursor, std::span<const ToneChange> changes, std::int64_t end,
                    int sample_rate, std::int16_t* out, const AfterToneChange& after) {
  for (;;) {
    std::int64_t stop = end;
    if (cursor.next < changes.size()) {
      const ToneChange& change = changes[cursor.next];
      // A change whose sample is already past moves up to the next one to make.
      const std::int64_t at = std::max(sample_at(change.at, sample_rate), cursor.made);
      // Tested before the return below, so changes at `end` apply even with no samples left to
      // make; several on one sample apply in order, one per pass.
      if (at == cursor.made && at <= end) {
        cursor.synth.set_divisor(change.divisor);
        if (after) after(cursor.next, cursor.synth);
        ++cursor.next;
        continue;
      }
      stop = std::min(stop, at);
    }
    if (cursor.made >= end) return;
    // With made 100, end 500 and a change at sample 300, this makes 200 samples, then 200 more
    // after the change.
    make(cursor.synth, out, stop - cursor.made);
    if (out != nullptr) out += stop - cursor.made;
    cursor.made = stop;
  }
}

}  // namespace kelmori

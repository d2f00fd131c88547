// SPDX-License-Identifier: MIT
#pragma once
#include <cstdint>

#include "runtime/timing.h"

namespace kelmori {

// The frame a run from `from` begins with (a recording's first, a seek's picture): the one whose
// slot holds that moment.
inline std::int64_t first_frame_from(std::int64_t from, int fps) {
  return from * fps / kTimerHz;
}

// The sample at the start of frame `frame`, to the nearest: where a recording's sound stands
// when that frame begins.
inline std::int64_t sample_of_frame(std::int64_t frame, int fps, int sample_rate) {
  return (frame * sample_rate * 2 + fps) / (2 * std::int64_t{fps});
}

}  // namespace kelmori

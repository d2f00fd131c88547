// SPDX-License-Identifier: MIT
#pragma once
#include <cstdint>

#include "host/timeline/play_speed.h"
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

// The recording's frames that the demo's frame `index` fills at `speed`: the recording's frame
// k shows the demo's frame k * X, so at 1/2 each demo frame fills two, at 2 every other one
// fills one and the rest none. [first, end), on the recording's own count from the start.
struct HeldFrames {
  std::int64_t first = 0;
  std::int64_t end = 0;
};
inline HeldFrames held_frames(std::int64_t index, PlaySpeed speed) {
  const auto at = [&](std::int64_t demo_frame) {
    return (demo_frame * speed.den() + speed.num() - 1) / speed.num();
  };
  return {at(index), at(index + 1)};
}

}  // namespace kelmori

#pragma once
#include <cstdint>

#include "host/command_line/options.h"
#include "runtime/timing.h"

namespace kelmori {

// Checks --from against the run the options describe (their frame rate, start time and keys)
// and sets `options.from` to its moment in timer counts. A moment that is not a number, is
// negative or lies at or past the run's end throws std::invalid_argument with a one-line
// message that names the run's length; so does a picture's --at at or past the end. Costs one
// run on virtual time when --from or --at is given.
void resolve_from(Options& options);

// The frame a recording from `from` begins with: the one whose slot holds that moment.
inline std::int64_t first_frame_from(std::int64_t from, int fps) {
  return from * fps / kTimerHz;
}

// The sample at the start of frame `frame`, to the nearest: where a recording's sound stands
// when that frame begins.
inline std::int64_t sample_of_frame(std::int64_t frame, int fps, int sample_rate) {
  return (frame * sample_rate * 2 + fps) / (2 * std::int64_t{fps});
}

}  // namespace kelmori

// SPDX-License-Identifier: MIT
#pragma once
#include "runtime/clock.h"
#include "runtime/numeric.h"
#include "runtime/runtime.h"

namespace kelmori {

// Seconds since a start time read from the clock. The clock goes back to 0 at midnight; a
// negative difference is carried over by the length of the clock's day, so a scene that runs
// across midnight lasts as long as on any other day.
inline Extended elapsed_since(Runtime& rt, float start) {
  Extended elapsed = Extended{rt.clock()} - start;
  if (elapsed < 0) elapsed += Extended{clock_day_seconds()};
  return elapsed;
}

}  // namespace kelmori

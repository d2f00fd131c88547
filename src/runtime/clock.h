// SPDX-License-Identifier: MIT
#pragma once
#include <cstdint>

#include "runtime/timing.h"

namespace kelmori {

// The clock's reading for a tick count of the time of day: the hundredths that the tick count
// stands for, in seconds since midnight, rounded to the nearest single.
inline float clock_seconds(std::int64_t ticks_since_midnight) {
  const std::int64_t ticks = ticks_since_midnight % kSystemTicksPerDay;
  const std::int64_t hundredths = ticks * kCountsPerSystemTick * 100 / kTimerHz;
  return static_cast<float>(static_cast<long double>(hundredths) / 100.0L);
}

// Ticks to wait for a pause of n seconds: 18 n + round(n / 5), that is 18.2 n to the nearest
// tick, for 1 <= n < 131072; none otherwise (the pause then waits for a key alone).
inline std::int64_t pause_ticks(std::int32_t seconds) {
  if (seconds < 1 || seconds >= 131072) return 0;
  // n / 5 never ends in a half, so rounding is plain nearest.
  return 18 * std::int64_t{seconds} + (2 * std::int64_t{seconds} + 5) / 10;
}

}  // namespace kelmori

namespace kelmori {

// What the clock would read after one whole day of ticks, had it not gone back to 0: the
// length of the clock's day, for carrying elapsed times across midnight.
inline long double clock_day_seconds() {
  return static_cast<long double>(kSystemTicksPerDay * kCountsPerSystemTick * 100 / kTimerHz) /
         100.0L;
}

}  // namespace kelmori

// SPDX-License-Identifier: MIT
#pragma once
#include <cstdint>

namespace kelmori {

// The emulated machine's timer runs at 1193180 Hz. Its counts are the finest unit of time:
// the system tick is 65536 counts (about 18.2 a second), the music tick 2048 counts
// (about 1.716 ms), so 32 music ticks make one system tick.
inline constexpr std::int64_t kTimerHz = 1193180;
inline constexpr std::int64_t kCountsPerSystemTick = 65536;
inline constexpr std::int64_t kCountsPerMusicTick = 2048;
inline constexpr std::int64_t kMusicTicksPerSystemTick = kCountsPerSystemTick / kCountsPerMusicTick;
// The tick count of the time of day goes back to 0 after this many ticks (one day).
inline constexpr std::int64_t kSystemTicksPerDay = 1573040;

// The system tick count at a time of day, in whole seconds since midnight: the first tick at
// or after that moment.
inline constexpr std::int64_t system_ticks_at(std::int64_t seconds_since_midnight) {
  return (seconds_since_midnight * kTimerHz + kCountsPerSystemTick - 1) / kCountsPerSystemTick %
         kSystemTicksPerDay;
}

}  // namespace kelmori

// SPDX-License-Identifier: MIT
#include "host/session/local_time_of_day.h"

#include <algorithm>
#include <chrono>
#include <ctime>

#include "runtime/timing.h"

namespace kelmori {

std::int64_t local_time_of_day() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t whole = system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&whole, &local);
  const std::int64_t micros =
      duration_cast<microseconds>(now - system_clock::from_time_t(whole)).count();
  // tm_sec can be 60 in a leap second; holding it at 59 keeps 23:59:60 within the day.
  const std::int64_t seconds =
      (local.tm_hour * 60 + local.tm_min) * 60 + std::min(local.tm_sec, 59);
  // Multiplying before dividing keeps the fraction: 500000 microseconds add half of kTimerHz. A
  // negative remainder, possible if to_time_t rounds up, counts as 0.
  const std::int64_t counts =
      seconds * kTimerHz + std::max<std::int64_t>(micros, 0) * kTimerHz / 1'000'000;
  return counts / kCountsPerSystemTick % kSystemTicksPerDay;
}

}  // namespace kelmori

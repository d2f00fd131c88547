// SPDX-License-Identifier: MIT
#include "host/session/screenshot.h"

#include <cstdio>

#include "runtime/timing.h"

namespace kelmori {

// Snaps a moment to the first count of its frame and formats that as seconds.
std::string screenshot_name(std::int64_t moment, int fps) {
  const std::int64_t frame = moment * fps / kTimerHz;
  const std::int64_t start = (frame * kTimerHz + fps - 1) / fps;
  // At 60 fps, frame 1 starts at count 19887: rounding down to 16 ms would name frame 0.
  const std::int64_t ms = (start * 1000 + kTimerHz - 1) / kTimerHz;
  char name[48];
  std::snprintf(name, sizeof name, "kelmori-%lld.%03lld", static_cast<long long>(ms / 1000),
                static_cast<long long>(ms % 1000));
  return name;
}

}  // namespace kelmori

// SPDX-License-Identifier: MIT
#pragma once
#include <cstdint>

namespace kelmori {

// A GIF counts a frame's delay in hundredths of a second, and browsers show a delay under 2
// as 10. So a GIF holds at most 50 frames a second, its default; at that rate and below every
// frame of the run is one frame of the GIF, at its start rounded to the hundredth, so the
// delays alternate where the rate needs it (3, 3, 4 for 30 frames a second) and the average
// stays exact. Above 50 a GIF frame comes every 2 hundredths, showing the frame on view then:
// at 60 frames a second every sixth is dropped.
inline constexpr int kGifMostFps = 50;

// In hundredths of a second from the start: when the run's frame `index` begins in the GIF,
// or -1 where the GIF drops it.
inline constexpr std::int64_t gif_frame_start(std::int64_t index, int fps) {
  if (fps <= kGifMostFps) return (200 * index + fps) / (2 * fps);
  // The first 2-hundredths tick at or after the frame's start, if it comes before its end.
  const std::int64_t tick = (100 * index + 2 * fps - 1) / (2 * fps);
  return 2 * tick * fps < 100 * (index + 1) ? 2 * tick : -1;
}

// In hundredths of a second: when a run of `frames` frames ends.
inline constexpr std::int64_t gif_run_end(std::int64_t frames, int fps) {
  return (200 * frames + fps) / (2 * fps);
}

}  // namespace kelmori

// SPDX-License-Identifier: MIT
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "runtime/display.h"

namespace kelmori {
namespace {

// Integer division rounding toward plus infinity, for any signs (divisor > 0).
std::int64_t ceil_div(std::int64_t numerator, std::int64_t divisor) {
  const std::int64_t quotient = numerator / divisor;
  return quotient + ((numerator % divisor != 0) && (numerator > 0) ? 1 : 0);
}

// The pixels of a line, walked along its major axis: pixel i (0 to `steps`) lies `i` steps
// along the major axis and offset(i) = floor((2·i·minor + steps) / (2·steps)) steps along the
// minor one, i.e. i·minor/steps rounded to nearest (halves away from the start).
struct LineWalk {
  int major_start, minor_start;  // coordinates of pixel 0 on each axis
  int major_sign, minor_sign;
  int major_limit, minor_limit;  // the screen's extent along each axis
  std::int64_t steps, minor;     // |delta| along the major and the minor axis
};

// Clipping, done once: the range [first, last] of i whose pixel lies on the screen. The
// offset grows monotonically with i, so the pixels on the screen form one run; after this
// step the drawing loop needs no bounds checks.
bool clip_walk(const LineWalk& w, std::int64_t& first, std::int64_t& last) {
  first = 0;
  last = w.steps;
  // Along the major axis.
  if (w.major_sign > 0) {
    first = std::max<std::int64_t>(first, -w.major_start);
    last = std::min<std::int64_t>(last, w.major_limit - 1 - w.major_start);
  } else {
    first = std::max<std::int64_t>(first, w.major_start - (w.major_limit - 1));
    last = std::min<std::int64_t>(last, w.major_start);
  }
  // Along the minor axis: offset(i) must stay within [low, high].
  const std::int64_t low = w.minor_sign > 0 ? -w.minor_start : w.minor_start - (w.minor_limit - 1);
  const std::int64_t high = w.minor_sign > 0 ? w.minor_limit - 1 - w.minor_start : w.minor_start;
  if (high < 0) return false;
  if (low > 0) {
    if (w.minor == 0) return false;
    first = std::max(first, ceil_div(2 * w.steps * low - w.steps, 2 * w.minor));
  }
  if (w.minor > 0) {
    last = std::min(last, ceil_div(2 * w.steps * (high + 1) - w.steps, 2 * w.minor) - 1);
  }
  return first <= last;
}

}  // namespace

void Display::line(int x1, int y1, int x2, int y2, int colour) {
  const std::uint8_t value = drawn_colour(colour);
  const int width = m_mode.width;
  const int height = m_mode.height;
  std::uint8_t* page = work();

  // Horizontal lines are one memset of their visible part.
  if (y1 == y2) {
    if (y1 < 0 || y1 >= height) return;
    const int left = std::max(std::min(x1, x2), 0);
    const int right = std::min(std::max(x1, x2), width - 1);
    if (left <= right) std::memset(page + y1 * width + left, value, right - left + 1);
    return;
  }

  const int dx = std::abs(x2 - x1);
  const int dy = std::abs(y2 - y1);
  const bool x_major = dx >= dy;
  const int sx = x2 >= x1 ? 1 : -1;
  const int sy = y2 >= y1 ? 1 : -1;
  const LineWalk walk = x_major ? LineWalk{x1, y1, sx, sy, width, height, dx, dy}
                                : LineWalk{y1, x1, sy, sx, height, width, dy, dx};
  // A line with both ends on the screen needs no clipping.
  const bool on_screen = x1 >= 0 && x1 < width && x2 >= 0 && x2 < width && y1 >= 0 && y1 < height &&
                         y2 >= 0 && y2 < height;
  std::int64_t first = 0;
  std::int64_t last = walk.steps;
  if (!on_screen && !clip_walk(walk, first, last)) return;

  // The offset of pixel i along the minor axis, floor(i·minor/steps + 1/2), in fixed point
  // with 40 fraction bits: the increment is minor/steps rounded up, which overshoots by less
  // than i / 2^40, while a fraction of i·minor/steps + 1/2 other than 0 lies at least
  // 1 / (2·steps) below the next whole number; with i and steps at most 65535 the overshoot
  // never reaches it, so every offset is exact. The walk then only adds: no error term to
  // compare, no branch to mispredict, each pixel's step along the minor axis known ahead.
  constexpr int kFractionBits = 40;
  const auto minor_scaled = static_cast<std::uint64_t>(walk.minor) << kFractionBits;
  const auto steps = static_cast<std::uint64_t>(walk.steps);
  const std::uint64_t increment = minor_scaled / steps + (minor_scaled % steps != 0 ? 1 : 0);
  std::uint64_t position =
      static_cast<std::uint64_t>(first) * increment + (std::uint64_t{1} << (kFractionBits - 1));
  std::int64_t offset = static_cast<std::int64_t>(position >> kFractionBits);

  const std::int64_t major_at = walk.major_start + walk.major_sign * first;
  const std::int64_t minor_at = walk.minor_start + walk.minor_sign * offset;
  const std::int64_t x = x_major ? major_at : minor_at;
  const std::int64_t y = x_major ? minor_at : major_at;
  const std::ptrdiff_t major_stride = x_major ? walk.major_sign : walk.major_sign * width;
  const std::ptrdiff_t minor_stride = x_major ? walk.minor_sign * width : walk.minor_sign;

  // Pixel first + i lies `along` (its place on the major axis, one major stride a pixel) plus
  // (position >> 40) minor strides into the page: two counters that only add, so no pixel
  // waits for the one before it.
  const std::ptrdiff_t start = y * width + x - offset * minor_stride;
  if (!x_major) {
    // Steep lines step one pixel sideways, so both counters fit in one: the page index in
    // the upper bits, the offset's fraction in the 40 below, one addition a pixel. Stepping
    // left, the offset is subtracted: -floor(p / 2^40) is floor((2^40 - 1 - p) / 2^40).
    constexpr std::int64_t kOne = std::int64_t{1} << kFractionBits;
    const auto fraction = static_cast<std::int64_t>(position);
    std::int64_t index = start * kOne + (walk.minor_sign > 0 ? fraction : kOne - 1 - fraction);
    const std::int64_t step =
        major_stride * kOne + walk.minor_sign * static_cast<std::int64_t>(increment);
#pragma GCC unroll 4
    for (std::int64_t i = first; i <= last; ++i) {
      page[index >> kFractionBits] = value;
      index += step;
    }
    return;
  }
  std::ptrdiff_t along = start;
#pragma GCC unroll 4
  for (std::int64_t i = first; i <= last; ++i) {
    page[along + static_cast<std::ptrdiff_t>(position >> kFractionBits) * minor_stride] = value;
    position += increment;
    along += major_stride;
  }
}

}  // namespace kelmori

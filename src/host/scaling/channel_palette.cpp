// SPDX-License-Identifier: MIT
#include "host/scaling/channel_palette.h"

#include <cmath>

#include "runtime/palette.h"

namespace kelmori {
namespace {

// Rounds to nearest, where the cast alone would cut the fraction off.
std::uint8_t quantise(double value) {
  return static_cast<std::uint8_t>(std::lround(value));
}

}  // namespace

YuvPalette bt709_palette() {
  YuvPalette palette;
  for (int n = 0; n < 16; ++n) {
    const double r = kPalette[n].r / 255.0, g = kPalette[n].g / 255.0, b = kPalette[n].b / 255.0;
    const double luma = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    palette.y[n] = quantise(16 + 219 * luma);
    // The divisor is twice 1 - 0.0722, which holds the difference within half a unit either way:
    // pure blue gives 128 + 224 * 0.9278 / 1.8556 = 240, and a grey, where b equals luma, gives
    // 128.
    palette.cb[n] = quantise(128 + 224 * (b - luma) / 1.8556);
    palette.cr[n] = quantise(128 + 224 * (r - luma) / 1.5748);
  }
  return palette;
}

RgbPalette rgb_palette() {
  RgbPalette palette;
  for (int n = 0; n < 16; ++n) {
    palette.r[n] = kPalette[n].r;
    palette.g[n] = kPalette[n].g;
    palette.b[n] = kPalette[n].b;
  }
  return palette;
}

}  // namespace kelmori

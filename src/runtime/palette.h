// SPDX-License-Identifier: MIT
#pragma once
#include <array>
#include <cstdint>

namespace kelmori {

struct Rgb {
  std::uint8_t r, g, b;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// The fixed 16-colour palette. Bits of the colour number: 4 red, 2 green, 1 blue, 8 bright.
// A channel that is on is 170 (255 when bright), off is 0 (85 when bright); brown, colour 6,
// has its green halved to 85.
constexpr std::array<Rgb, 16> make_palette() {
  std::array<Rgb, 16> palette{};
  for (int n = 0; n < 16; ++n) {
    const bool bright = (n & 8) != 0;
    const auto channel = [&](int bit) -> std::uint8_t {
      const bool on = (n & bit) != 0;
      return static_cast<std::uint8_t>((on ? 170 : 0) + (bright ? 85 : 0));
    };
    palette[n] = {channel(4), channel(2), channel(1)};
  }
  palette[6] = {170, 85, 0};
  return palette;
}

inline constexpr std::array<Rgb, 16> kPalette = make_palette();

}  // namespace kelmori

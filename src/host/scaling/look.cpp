// SPDX-License-Identifier: MIT
#include "host/scaling/look.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kelmori {
namespace {

// The looks' numbers, in the order of Look.
const std::array<LookParameters, 5> kParameters = {{
    // sharp: the picture as it is.
    {},
    // crt: scan lines half dark between their centres, an aperture grille of red, green and
    // blue stripes one output column each, a beam a little wider than a pixel.
    {.scanline_depth = 0.5, .mask_depth = 0.3, .blur = 0.12},
    // green: P1, a yellowish green of medium-short persistence.
    {.mono = true,
     .phosphor = {65, 255, 40},
     .scanline_depth = 0.45,
     .blur = 0.10,
     .persistence = 0.30},
    // amber: P3.
    {.mono = true,
     .phosphor = {255, 176, 0},
     .scanline_depth = 0.45,
     .blur = 0.10,
     .persistence = 0.25},
    // white: P4 "paper white", a little warm.
    {.mono = true,
     .phosphor = {255, 246, 228},
     .scanline_depth = 0.45,
     .blur = 0.10,
     .persistence = 0.15},
}};

const std::array<const char*, 5> kNames = {"sharp", "crt", "green", "amber", "white"};

// A monochrome monitor on a colour signal shows its luminance: white as the phosphor at
// full, every other colour as bright, against that white, as it looks on a colour screen.
std::uint8_t mono_intensity(Rgb colour) {
  return static_cast<std::uint8_t>(std::lround(luma_of(colour) * 255));
}

std::uint16_t gain_of(double gain) {
  return static_cast<std::uint16_t>(std::lround(std::clamp(gain, 0.0, 255.0) * 256));
}

}  // namespace

const char* look_name(Look look) {
  return kNames[static_cast<std::size_t>(look)];
}

std::optional<Look> look_named(std::string_view name) {
  for (Look look : kLooks) {
    if (name == look_name(look)) return look;
  }
  return std::nullopt;
}

Look next_look(Look look) {
  return kLooks[(static_cast<std::size_t>(look) + 1) % kLooks.size()];
}

const LookParameters& look_parameters(Look look) {
  return kParameters[static_cast<std::size_t>(look)];
}

double look_strength(double output_per_source) {
  return std::clamp((output_per_source - kNoScanLines) / (kFullStrengthLines - kNoScanLines), 0.0,
                    1.0);
}

int scan_lines_of(int source_height) {
  return source_height <= 240 ? 2 * source_height : source_height;
}

std::array<Rgb, 16> look_palette(Look look) {
  const LookParameters& p = look_parameters(look);
  if (!p.mono) return kPalette;
  std::array<Rgb, 16> palette{};
  for (std::size_t n = 0; n < palette.size(); ++n) {
    const std::uint8_t i = mono_intensity(kPalette[n]);
    palette[n] = {tint(i, p.phosphor.r), tint(i, p.phosphor.g), tint(i, p.phosphor.b)};
  }
  return palette;
}

double luma_of(Rgb colour) {
  return (0.2126 * colour.r + 0.7152 * colour.g + 0.0722 * colour.b) / 255.0;
}

LookTables look_tables(Look look, int source_width, int source_height, int width, int height) {
  const LookParameters& p = look_parameters(look);
  LookTables t;
  t.look = look;
  t.source_width = source_width;
  t.source_height = source_height;
  t.width = std::max(width, 0);
  t.height = std::max(height, 0);
  t.mono = p.mono;
  t.phosphor = p.phosphor;
  t.persistence = p.persistence;
  for (std::size_t n = 0; n < t.colours.size(); ++n) {
    if (p.mono) {
      const std::uint8_t i = mono_intensity(kPalette[n]);
      t.colours[n] = {i, i, i};
    } else {
      t.colours[n] = kPalette[n];
    }
  }
  const int scan_lines = scan_lines_of(source_height);
  const double across = source_width > 0 ? double(t.width) / source_width : 0;
  const double down = scan_lines > 0 ? double(t.height) / scan_lines : 0;
  const double scan_depth = p.scanline_depth * look_strength(down);
  const double mask_depth = p.mask_depth * look_strength(across);
  t.blur = static_cast<int>(std::lround(256 * p.blur * look_strength(across)));
  t.plain = scan_depth == 0 && mask_depth == 0 && t.blur == 0;

  // Each output row averages the beam's profile over the scan lines it covers: 1 at a scan
  // line's centre, 1 - depth where two meet, a raised cosine between. Its mean is
  // 1 - depth / 2, which the gain gives back, so that a flat colour keeps its brightness;
  // a bright one cannot go over 255 and so loses a little between the lines, as a beam that
  // fills the gap would.
  const double boost = 1 / ((1 - scan_depth / 2) * (1 - 2 * mask_depth / 3));
  t.row_gain.resize(static_cast<std::size_t>(t.height));
  for (int y = 0; y < t.height; ++y) {
    const double v0 = double(y) * scan_lines / t.height, v1 = double(y + 1) * scan_lines / t.height;
    const double two_pi = 2 * std::numbers::pi;
    const double mean_cos = (std::sin(two_pi * v1) - std::sin(two_pi * v0)) / (two_pi * (v1 - v0));
    const double profile = 1 - scan_depth / 2 - scan_depth / 2 * mean_cos;
    t.row_gain[y] = gain_of(profile * boost);
  }
  // The aperture grille: column x lets its own primary (x mod 3: red, green, blue) through
  // and holds back the two others by the mask's depth.
  for (int c = 0; c < 3; ++c) {
    t.column_gain[c].resize(static_cast<std::size_t>(t.width));
    for (int x = 0; x < t.width; ++x) {
      t.column_gain[c][x] = gain_of(x % 3 == c ? 1.0 : 1.0 - mask_depth);
    }
  }
  return t;
}

}  // namespace kelmori

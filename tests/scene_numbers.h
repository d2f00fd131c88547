// SPDX-License-Identifier: MIT
#pragma once
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "runtime/numeric.h"

// The singles the scenes store from an extended sine or cosine, computed as the scenes compute
// them, for either the runtime's sine_cosine or the C library's sinl and cosl: whatever is
// faster must store exactly what the C library gives. The formulas mirror src/demo/: a change
// to a scene's arithmetic belongs here too.
namespace kelmori::testing {

// The C library's sine and cosine, as the scenes took them before.
inline SineCosine library_sine_cosine(Extended x) {
  return {std::sin(x), std::cos(x)};
}

// The star's phase and the cube's angles, which turn by 0.01 every frame, stored as singles.
inline float next_turn(float angle) {
  return static_cast<float>(Extended{angle} + Extended{0.01f});
}

inline std::uint32_t bits_of(float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// What the star stores in a frame at one phase, bit for bit: its 12 radii and the x and y of
// its 12 outer and 12 inner points.
using StarFrame = std::array<std::uint32_t, 12 + 4 * 12>;

template <typename SineCosineOf>
StarFrame star_frame(float phase, SineCosineOf sine_cosine_of) {
  const float pi = 3.1415927f;
  const float step = static_cast<float>(Extended{pi} * 2 / 12);
  const float divisor = static_cast<float>(Extended{pi} * 6);
  StarFrame stored{};
  std::size_t at = 0;
  std::array<float, 13> radius{};
  for (int k = 1; k <= 12; ++k) {
    radius[k] = static_cast<float>(
        sine_cosine_of(Extended{static_cast<float>(k)} / divisor + Extended{phase} * 3).sine * 30 +
        70);
    stored[at++] = bits_of(radius[k]);
  }
  for (int k = 1; k <= 12; ++k) {
    const Extended kk = static_cast<float>(k);
    const SineCosine outer = sine_cosine_of(kk * step + phase);
    const Extended rho = radius[k];
    stored[at++] = bits_of(static_cast<float>(outer.cosine * rho + 160.0f));
    stored[at++] = bits_of(static_cast<float>(outer.sine * rho + 100.0f));
    const SineCosine inner = sine_cosine_of((kk + Extended{0.5f}) * step + phase);
    stored[at++] = bits_of(static_cast<float>(inner.cosine * 30.0f + 160.0f));
    stored[at++] = bits_of(static_cast<float>(inner.sine * 30.0f + 100.0f));
  }
  return stored;
}

// What the cube stores from one of its angles: the single cosine and sine.
template <typename SineCosineOf>
std::array<std::uint32_t, 2> cube_turn(float angle, SineCosineOf sine_cosine_of) {
  const SineCosine turn = sine_cosine_of(Extended{angle});
  return {bits_of(static_cast<float>(turn.cosine)), bits_of(static_cast<float>(turn.sine))};
}

// The blob's fixed directions: the angles its chords start and end at (k times its step for
// k = 1 to 24, and k times the step plus the step for k = 1 to 23). Their cosines and sines
// scale every radius the blob takes.
inline std::array<Extended, 47> blob_ray_angles() {
  const float pi = 3.1415927f;
  const float step = static_cast<float>(Extended{pi} * 2 / 24);
  std::array<Extended, 47> angles{};
  std::size_t at = 0;
  for (int k = 1; k <= 24; ++k) angles[at++] = Extended{static_cast<float>(k)} * step;
  for (int k = 1; k <= 23; ++k) angles[at++] = Extended{static_cast<float>(k)} * step + step;
  return angles;
}

// A blob line end from a ray's cosine or sine: the centre's coordinate plus the ray's share of
// the distance, stored as a single. The distance is a blob radius (a single from about 17.6
// to 82.4) or that radius plus 30 for the outer outline.
inline std::uint32_t blob_end(Extended ray, Extended distance, float centre) {
  return bits_of(static_cast<float>(ray * distance + centre));
}

}  // namespace kelmori::testing

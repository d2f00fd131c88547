// SPDX-License-Identifier: MIT
#include <array>

#include "demo/elapsed.h"
#include "demo/scenes.h"
#include "runtime/numeric.h"

namespace kelmori {

// A white blob wobbling on green: 24 points around the centre, each moving in and out at its
// own speed and turning back outside 20 to 80 pixels, filled, with a second outline 30 pixels
// further out. Fifteen seconds, then the star.
void blob_scene(Runtime& rt) {
  const float start = rt.clock();
  rt.clear_screen();
  rt.select_screen_mode(7, 0, 0, 1);

  const float centre_x = 160;
  const float centre_y = 100;
  std::array<float, 25> radius{};  // indices 1 to 24
  std::array<float, 25> speed{};
  for (float k = 1; k <= 24; ++k) {
    radius[round_to_int16(k)] = static_cast<float>(Extended{rt.random()} * 40 + 20);
    speed[round_to_int16(k)] = static_cast<float>(Extended{rt.random()} * 2 + Extended{0.4f});
  }
  const float pi = 3.1415927f;
  const float step = static_cast<float>(Extended{pi} * 2 / 24);

  // Point k always lies on the same ray, at angle k * step, so the cosine and sine of each
  // ray are taken once. Chord k runs from point k to point k + 1 (its end angle, k * step +
  // step, is exactly (k + 1) * step in extended precision), and the closing chord from point 24
  // back to point 1.
  struct Ray {
    Extended cos, sin;
  };
  std::array<Ray, 25> rays{};
  for (float k = 1; k <= 24; ++k) {
    const SineCosine turn = sine_cosine(Extended{k} * step);
    rays[round_to_int16(k)] = Ray{turn.cosine, turn.sine};
  }
  struct Point {
    float x, y;
  };
  const auto point = [&](const Ray& r, Extended rho) {
    return Point{static_cast<float>(r.cos * rho + centre_x),
                 static_cast<float>(r.sin * rho + centre_y)};
  };
  // Each point ends two chords of its outline: it is computed once a frame.
  std::array<Point, 25> inner{};
  std::array<Point, 25> outer{};
  // Chord k, from point k to point `to`, on the inner outline and then on the outer one.
  const auto chords = [&](float k, Extended to) {
    const Point& a = inner[round_to_int16(k)];
    const Point& b = inner[round_to_int16(to)];
    rt.line(a.x, a.y, b.x, b.y);
    const Point& c = outer[round_to_int16(k)];
    const Point& d = outer[round_to_int16(to)];
    rt.line(c.x, c.y, d.x, d.y);
  };

  do {
    rt.filled_box(0, 0, 320, 200, 2);
    for (float k = 1; k <= 24; ++k) {
      const int i = round_to_int16(k);
      radius[i] = static_cast<float>(Extended{radius[i]} + speed[i]);
      if (radius[i] > 80 || radius[i] < 20) speed[i] = -speed[i];
    }
    for (int i = 1; i <= 24; ++i) {
      inner[i] = point(rays[i], radius[i]);
      outer[i] = point(rays[i], Extended{radius[i]} + 30);
    }
    float k = 1;
    for (; k <= 23; ++k) chords(k, Extended{k} + 1);
    // The counter now stands at 24: close both outlines back to point 1.
    chords(k, 1);
    rt.flood_fill(centre_x, centre_y);
    rt.page_copy(0, 1);
  } while (!(elapsed_since(rt, start) > 15));

  rt.next_part(star_scene);
}

}  // namespace kelmori

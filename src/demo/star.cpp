// SPDX-License-Identifier: MIT
#include <array>

#include "demo/elapsed.h"
#include "demo/scenes.h"
#include "runtime/numeric.h"

namespace kelmori {

// A twelve-pointed star, 24 lines zigzagging between 12 outer points whose distance swells
// and shrinks with a sine and 12 inner points on a circle, turning about the centre. Fifteen
// seconds, then the cube.
void star_scene(Runtime& rt) {
  const float start = rt.clock();
  rt.clear_screen();
  rt.select_screen_mode(7, 0, 1, 0);

  const float pi = 3.1415927f;
  const float centre_x = 160;
  const float centre_y = 100;
  const float inner_radius = 30;
  const float step = static_cast<float>(Extended{pi} * 2 / 12);
  const float divisor = static_cast<float>(Extended{pi} * 6);
  float phase = 0;
  std::array<float, 13> radius{};  // indices 1 to 12

  struct Point {
    float x, y;
  };
  const auto outer = [&](Extended k) {
    const Extended angle = k * step + phase;
    const Extended rho = radius[round_to_int16(k)];
    const SineCosine turn = sine_cosine(angle);
    return Point{static_cast<float>(turn.cosine * rho + centre_x),
                 static_cast<float>(turn.sine * rho + centre_y)};
  };
  const auto inner = [&](Extended k) {
    const Extended angle = (k + Extended{0.5f}) * step + phase;
    const SineCosine turn = sine_cosine(angle);
    return Point{static_cast<float>(turn.cosine * inner_radius + centre_x),
                 static_cast<float>(turn.sine * inner_radius + centre_y)};
  };
  const auto line = [&](Point from, Point to) { rt.line(from.x, from.y, to.x, to.y); };
  // Each point ends two lines; it is computed once a frame.
  std::array<Point, 13> outer_point{};
  std::array<Point, 13> inner_point{};

  do {
    rt.filled_box(0, 0, 320, 200, 2);
    phase = static_cast<float>(Extended{phase} + Extended{0.01f});
    for (float k = 1; k <= 12; ++k) {
      radius[round_to_int16(k)] =
          static_cast<float>(sine(Extended{k} / divisor + Extended{phase} * 3) * 30 + 70);
    }
    for (float k = 1; k <= 12; ++k) {
      outer_point[round_to_int16(k)] = outer(k);
      inner_point[round_to_int16(k)] = inner(k);
    }
    for (int k = 1; k <= 11; ++k) {
      line(outer_point[k], inner_point[k]);
      line(outer_point[k + 1], inner_point[k]);
    }
    line(outer_point[12], inner_point[12]);
    line(outer_point[1], inner_point[12]);
    rt.page_copy(1, 0);
  } while (!(elapsed_since(rt, start) > 15));

  rt.next_part(cube_scene);
}

}  // namespace kelmori

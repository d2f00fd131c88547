#include <array>

#include "demo/elapsed.h"
#include "demo/scenes.h"
#include "runtime/numeric.h"

namespace kelmori {

// A white blob wobbling on green: 24 points around the centre, each moving in and out at its
// own speed and turning back outside 20 to 80 pixels, filled, with a second outline 30 pixels
// further out. Fifteen seconds, then the wave ring.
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

  // Point k always lies on the same ray, so the cosine and sine of each angle a chord starts
  // or ends at are taken once: chord k runs from angle k * step to k * step + step, and the
  // closing chord from 24 * step back to step.
  struct Ray {
    Extended cos, sin;
  };
  const auto ray = [](Extended angle) {
    const SineCosine turn = sine_cosine(angle);
    return Ray{turn.cosine, turn.sine};
  };
  std::array<Ray, 25> chord_start{};
  std::array<Ray, 25> chord_end{};
  for (float k = 1; k <= 23; ++k) {
    chord_start[round_to_int16(k)] = ray(Extended{k} * step);
    chord_end[round_to_int16(k)] = ray(Extended{k} * step + step);
  }
  chord_start[24] = ray(Extended{24} * step);
  chord_end[24] = ray(step);

  const auto x_at = [&](const Ray& r, Extended rho) {
    return static_cast<float>(r.cos * rho + centre_x);
  };
  const auto y_at = [&](const Ray& r, Extended rho) {
    return static_cast<float>(r.sin * rho + centre_y);
  };
  // Chord k, from point k to point `to`, on the inner outline and then on the outer one.
  const auto chords = [&](float k, Extended to) {
    const Ray& a = chord_start[round_to_int16(k)];
    const Ray& b = chord_end[round_to_int16(k)];
    const Extended r1 = radius[round_to_int16(k)];
    const Extended r2 = radius[round_to_int16(to)];
    rt.line(x_at(a, r1), y_at(a, r1), x_at(b, r2), y_at(b, r2));
    rt.line(x_at(a, r1 + 30), y_at(a, r1 + 30), x_at(b, r2 + 30), y_at(b, r2 + 30));
  };

  do {
    rt.filled_box(0, 0, 320, 200, 2);
    for (float k = 1; k <= 24; ++k) {
      const int i = round_to_int16(k);
      radius[i] = static_cast<float>(Extended{radius[i]} + speed[i]);
      if (radius[i] > 80 || radius[i] < 20) speed[i] = -speed[i];
    }
    float k = 1;
    for (; k <= 23; ++k) chords(k, Extended{k} + 1);
    // The counter now stands at 24: close both outlines back to point 1.
    chords(k, 1);
    rt.flood_fill(centre_x, centre_y);
    rt.page_copy(0, 1);
  } while (!(elapsed_since(rt, start) > 15));

  wave_ring_scene(rt);
}

}  // namespace kelmori

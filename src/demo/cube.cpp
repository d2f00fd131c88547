// SPDX-License-Identifier: MIT
#include <array>
#include <cstdlib>
#include <string_view>

#include "demo/elapsed.h"
#include "demo/scenes.h"
#include "runtime/numeric.h"

namespace kelmori {
namespace {

constexpr std::string_view kCaption = "Rigtige m\x91nd laver selv deres 3d-motor";

// The cube's corners, x, y and z of vertex 1 to 8 in turn.
constexpr std::array<std::string_view, 2> kCubeData = {
    " 10,10,10,-10,10,10,10,-10,10,-10,-10,10",
    " 10,10,-10,-10,10,-10,10,-10,-10,-10,-10,-10",
};

// Reads the numbers of the data text one after another, line by line.
class DataReader {
 public:
  double next() {
    std::string_view rest = kCubeData[m_line].substr(m_at);
    if (m_at == 0) rest.remove_prefix(1);  // each line's leading blank
    const std::size_t comma = rest.find(',');
    const std::string_view number = rest.substr(0, comma);
    if (comma == std::string_view::npos) {
      ++m_line;
      m_at = 0;
    } else {
      m_at = kCubeData[m_line].size() - rest.size() + comma + 1;
    }
    return std::strtod(std::string(number).c_str(), nullptr);
  }

 private:
  std::size_t m_line = 0;
  std::size_t m_at = 0;
};

struct Vertex {
  double x, y, z;
};
struct ScreenPoint {
  double x, y;
};

// The twelve edges, in drawing order: pairs (n, n+1) for n = 1, 3, 5, 7; (n, n+2) for n = 2, 6;
// (n, n+2) for n = 1, 5; (n, n+4) for n = 1 to 4.
constexpr std::array<std::array<int, 2>, 12> kEdges = {{
    {1, 2},
    {3, 4},
    {5, 6},
    {7, 8},
    {2, 4},
    {6, 8},
    {1, 3},
    {5, 7},
    {1, 5},
    {2, 6},
    {3, 7},
    {4, 8},
}};

}  // namespace

// A wireframe cube in perspective, turning about its centre, under a caption. Fifteen
// seconds, then the closing screen in the same procedure.
void cube_scene(Runtime& rt) {
  rt.select_screen_mode(7, 0, 1, 0);
  const float start = rt.clock();

  std::array<Vertex, 9> rotated{};  // indices 1 to 8
  std::array<Vertex, 9> model{};
  DataReader data;
  for (int n = 1; n <= 8; ++n) {
    Vertex& v = rotated[n];
    v.x = data.next();
    v.y = data.next();
    v.z = data.next();
    v.x = static_cast<double>(Extended{v.x} * 5);
    v.y = static_cast<double>(Extended{v.y} * 5);
    v.z = static_cast<double>(Extended{v.z} * 5);
    model[n] = v;
  }
  std::array<ScreenPoint, 9> projected{};
  const float viewer_distance = 256;
  const float z_increment = 0.01f;
  const float y_increment = 0;  // never given a value: the cube turns about z and x only
  const float x_increment = 0.01f;
  float z_angle = 0;
  float y_angle = 0;
  float x_angle = 0;

  rt.filled_box(0, 0, 320, 200, 2);
  rt.set_text_cursor(1, 1);
  rt.print_line(kCaption);

  do {
    rt.filled_box(0, 9, 320, 200, 2);

    for (int n = 1; n <= 8; ++n) {
      const Vertex& v = rotated[n];
      projected[n].x =
          static_cast<double>(Extended{v.x} / (Extended{viewer_distance} + v.z) * 256 + 160);
      projected[n].y =
          static_cast<double>(Extended{v.y} / (Extended{viewer_distance} + v.z) * 256 + 100);
    }
    for (const auto& [from, to] : kEdges) {
      rt.line(static_cast<float>(projected[from].x), static_cast<float>(projected[from].y),
              static_cast<float>(projected[to].x), static_cast<float>(projected[to].y));
    }

    z_angle = static_cast<float>(Extended{z_angle} + z_increment);
    y_angle = static_cast<float>(Extended{y_angle} + y_increment);
    x_angle = static_cast<float>(Extended{x_angle} + x_increment);
    const SineCosine z_turn = sine_cosine(Extended{z_angle});
    const SineCosine y_turn = sine_cosine(Extended{y_angle});
    const SineCosine x_turn = sine_cosine(Extended{x_angle});
    const Extended ca = static_cast<float>(z_turn.cosine);
    const Extended sa = static_cast<float>(z_turn.sine);
    const Extended cb = static_cast<float>(y_turn.cosine);
    const Extended sb = static_cast<float>(y_turn.sine);
    const Extended cc = static_cast<float>(x_turn.cosine);
    const Extended sc = static_cast<float>(x_turn.sine);

    // Rx(x-angle) . Ry(-y-angle) . Rz(z-angle): the turn about z comes first.
    const Extended m11 = static_cast<float>(ca * cb);
    const Extended m12 = static_cast<float>(-sa * cb);
    const Extended m13 = static_cast<float>(-sb);
    const Extended m21 = static_cast<float>(sa * cc - ca * sb * sc);
    const Extended m22 = static_cast<float>(ca * cc + sa * sb * sc);
    const Extended m23 = static_cast<float>(-cb * sc);
    const Extended m31 = static_cast<float>(sa * sc + ca * sb * cc);
    const Extended m32 = static_cast<float>(ca * sc - sa * sb * cc);
    const Extended m33 = static_cast<float>(cb * cc);

    // Always from the unchanging model, so rounding never builds up.
    for (int n = 1; n <= 8; ++n) {
      const Vertex& m = model[n];
      rotated[n].x = static_cast<double>(m11 * m.x + m12 * m.y + m13 * m.z);
      rotated[n].y = static_cast<double>(m21 * m.x + m22 * m.y + m23 * m.z);
      rotated[n].z = static_cast<double>(m31 * m.x + m32 * m.y + m33 * m.z);
    }

    rt.page_copy(1, 0);
  } while (!(elapsed_since(rt, start) > 15));

  rt.next_part(closing_screen);
}

}  // namespace kelmori

// SPDX-License-Identifier: MIT
// kelmori-draw-icon: the program's icon, drawn by the demo itself. Runs the demo on virtual time
// to the star at 30 s and writes the square in the middle of its 4:3 picture (240 of the 320x200
// mode's columns, whose pixels are 1.2 times as tall as wide, make a square with all 200 rows),
// scaled sharply to SIZE x SIZE, as a PNG. The build runs it for the desktop entry's icons.
//
// Usage: kelmori-draw-icon OUT.png SIZE
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "demo/scenes.h"
#include "host/recorders/shared/png_writer.h"
#include "host/scaling/channel_palette.h"
#include "host/scaling/plane_scaler.h"
#include "host/virtual_time/virtual_machine.h"
#include "runtime/runtime.h"

namespace {

constexpr int kFps = 60;
constexpr int kFrame = 30 * kFps;  // the star, turning
constexpr int kSquareColumns = 240;

struct Drawn {};

}  // namespace

int main(int argc, char** argv) {
  using namespace kelmori;
  const int size = argc == 3 ? std::atoi(argv[2]) : 0;
  if (size < 16 || size > 1024) {
    std::fprintf(stderr, "usage: kelmori-draw-icon OUT.png SIZE (16 to 1024)\n");
    return 2;
  }
  try {
    VirtualMachine machine(
        {.fps = kFps, .start_time_of_day = system_ticks_at(12 * 3600)},
        [&](std::int64_t index, const FrameView& view) {
          if (index < kFrame) return;
          const int left = (view.width - kSquareColumns) / 2;
          std::vector<std::uint8_t> square(static_cast<std::size_t>(kSquareColumns) * view.height);
          for (int y = 0; y < view.height; ++y) {
            for (int x = 0; x < kSquareColumns; ++x) {
              square[static_cast<std::size_t>(y) * kSquareColumns + x] =
                  view.pixels[static_cast<std::size_t>(y) * view.width + left + x];
            }
          }
          SharpScaler scaler(kSquareColumns, view.height, size, size);
          const RgbPalette palette = rgb_palette();
          const std::size_t area = static_cast<std::size_t>(size) * size;
          std::vector<std::uint8_t> planes(3 * area), rgb(3 * area);
          scaler.scale(square.data(), palette.r, planes.data(), size);
          scaler.scale(square.data(), palette.g, planes.data() + area, size);
          scaler.scale(square.data(), palette.b, planes.data() + 2 * area, size);
          for (std::size_t i = 0; i < area; ++i) {
            for (std::size_t c = 0; c < 3; ++c) rgb[3 * i + c] = planes[c * area + i];
          }
          write_rgb_png(argv[1], size, size, rgb.data());
          throw Drawn{};
        });
    Runtime runtime(machine);
    runtime.run(title_sequence);
  } catch (const Drawn&) {
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "kelmori-draw-icon: %s\n", error.what());
    return 1;
  }
  std::fprintf(stderr, "kelmori-draw-icon: the run ended before the star\n");
  return 1;
}

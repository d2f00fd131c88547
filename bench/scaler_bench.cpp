// SPDX-License-Identifier: MIT
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "host/scaling/channel_palette.h"
#include "host/scaling/look_scaler.h"
#include "host/scaling/picture_layout.h"
#include "host/scaling/plane_scaler.h"
#include "host/scaling/surface_scaler.h"
#include "registry.h"
#include "runtime/palette.h"

namespace kelmori {
namespace {

// A page of the star scene as the scalers get it: 320x200, lines on a flat colour.
std::vector<std::uint8_t> star_page() {
  std::vector<std::uint8_t> page(320 * 200, 2);
  for (int k = 0; k < 24; ++k) {
    for (int i = 0; i < 70; ++i) {
      const int x = 160 + (k % 12 - 6) * i / 7, y = 100 + (k / 12 * 2 - 1) * i * (k % 5 + 1) / 6;
      if (x >= 0 && x < 320 && y >= 0 && y < 200) page[y * 320 + x] = 15;
    }
  }
  return page;
}

// The window's CPU scaler, a whole picture: the page into the default 1280x960 window (each
// pixel 4 by 5 blocks, filtered down to 4 by 4.8), as under Xvfb.
void BM_SurfaceScaler(benchmark::State& state, int width, int height) {
  const std::vector<std::uint8_t> page = star_page();
  const FrameView view{320, 200, page.data(), 7, 5, 6};
  const PictureLayout layout = layout_picture(width, height, 320, 200, 5, 6, PictureFit::Aspect);
  std::array<std::uint32_t, 256> colours{};
  for (int n = 0; n < 16; ++n) {
    colours[n] = 0xFF000000u | kPalette[n].r << 16 | kPalette[n].g << 8 | kPalette[n].b;
  }
  SurfaceScaler scaler;
  scaler.set_colours(colours);
  std::vector<std::uint32_t> out(static_cast<std::size_t>(width) * height);
  for (auto _ : state) {
    scaler.scale(view, layout, out.data(), width, height, width * 4);
    benchmark::ClobberMemory();
  }
}

// The window's CPU scaler with a look: the same page into the same window.
void BM_SurfaceScalerLook(benchmark::State& state, int width, int height, Look look) {
  const std::vector<std::uint8_t> page = star_page();
  LookScaler scaler(look, 320, 200, width, height);
  std::vector<std::uint32_t> out(static_cast<std::size_t>(width) * height);
  for (auto _ : state) {
    scaler.draw_packed(page.data(), out.data(), width * 4, {});
    benchmark::ClobberMemory();
  }
}

// The video's painter with a look: the three planes of one frame at 1440x1080.
void BM_PlaneScalerLook(benchmark::State& state, Look look) {
  const std::vector<std::uint8_t> page = star_page();
  LookScaler scaler(look, 320, 200, 1440, 1080);
  std::vector<std::uint8_t> y(1440 * 1080), cb(720 * 540), cr(720 * 540);
  std::uint8_t* const planes[3] = {y.data(), cb.data(), cr.data()};
  const std::ptrdiff_t strides[3] = {1440, 720, 720};
  for (auto _ : state) {
    scaler.draw_yuv420(page.data(), planes, strides);
    benchmark::ClobberMemory();
  }
}

// The video's scaler, one frame of its three planes: Y' at 1440x1080, Cb and Cr at 720x540.
void BM_PlaneScaler(benchmark::State& state) {
  const std::vector<std::uint8_t> page = star_page();
  const YuvPalette palette = bt709_palette();
  SharpScaler luma(320, 200, 1440, 1080);
  SharpScaler chroma(320, 200, 720, 540);
  std::vector<std::uint8_t> y(1440 * 1080), cb(720 * 540), cr(720 * 540);
  for (auto _ : state) {
    luma.scale(page.data(), palette.y, y.data(), 1440);
    chroma.scale(page.data(), palette.cb, cb.data(), 720);
    chroma.scale(page.data(), palette.cr, cr.data(), 720);
    benchmark::ClobberMemory();
  }
}

}  // namespace

void register_scalers() {
  benchmark::RegisterBenchmark("BM_SurfaceScaler/1280x960", BM_SurfaceScaler, 1280, 960);
  benchmark::RegisterBenchmark("BM_SurfaceScaler/1440x1080", BM_SurfaceScaler, 1440, 1080);
  benchmark::RegisterBenchmark("BM_PlaneScaler/1440x1080_yuv", BM_PlaneScaler);
  for (Look look : kLooks) {
    if (look == Look::Sharp) continue;
    const std::string name = look_name(look);
    benchmark::RegisterBenchmark(("BM_SurfaceScaler/1280x960/" + name).c_str(),
                                 BM_SurfaceScalerLook, 1280, 960, look);
    benchmark::RegisterBenchmark(("BM_SurfaceScaler/1440x1080/" + name).c_str(),
                                 BM_SurfaceScalerLook, 1440, 1080, look);
    benchmark::RegisterBenchmark(("BM_PlaneScaler/1440x1080_yuv/" + name).c_str(),
                                 BM_PlaneScalerLook, look);
  }
}

}  // namespace kelmori

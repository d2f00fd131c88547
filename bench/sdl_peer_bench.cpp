// SPDX-License-Identifier: MIT
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "registry.h"
#include "runtime/font.h"
#include "runtime/palette.h"

namespace kelmori {
namespace {

// The same frames made of SDL2's software-surface operations on 8-bit surfaces: SDL_FillRect
// for the clear, SDL_BlitSurface for the text cells and the page copy, the software
// renderer's SDL_RenderDrawLine for the lines. All surfaces share one palette, so every blit
// is a plain copy.
class SdlPages {
 public:
  SdlPages() {
    m_palette = SDL_AllocPalette(256);
    std::array<SDL_Color, 16> colours{};
    for (int n = 0; n < 16; ++n) colours[n] = {kPalette[n].r, kPalette[n].g, kPalette[n].b, 255};
    SDL_SetPaletteColors(m_palette, colours.data(), 0, 16);
    m_work = page(320, 200);
    m_shown = page(320, 200);
    // The 8x8 glyphs side by side, colour 15 on colour 0.
    m_font = page(256 * 8, 8);
    auto* pixels = static_cast<std::uint8_t*>(m_font->pixels);
    for (int code = 0; code < 256; ++code) {
      for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
          const bool on = (font_8x8[code][y] & (0x80 >> x)) != 0;
          pixels[y * m_font->pitch + code * 8 + x] = on ? 15 : 0;
        }
      }
    }
    m_renderer = SDL_CreateSoftwareRenderer(m_work);
    if (m_renderer == nullptr) throw std::runtime_error(SDL_GetError());
    const Rgb white = kPalette[15];
    SDL_SetRenderDrawColor(m_renderer, white.r, white.g, white.b, 255);
  }
  ~SdlPages() {
    SDL_DestroyRenderer(m_renderer);
    SDL_FreeSurface(m_font);
    SDL_FreeSurface(m_shown);
    SDL_FreeSurface(m_work);
    SDL_FreePalette(m_palette);
  }
  SdlPages(const SdlPages&) = delete;
  SdlPages& operator=(const SdlPages&) = delete;

  void clear(int colour) { SDL_FillRect(m_work, nullptr, static_cast<Uint32>(colour)); }
  void print(std::string_view text, int row, int column) {
    for (const char c : text) {
      SDL_Rect glyph{static_cast<std::uint8_t>(c) * 8, 0, 8, 8};
      SDL_Rect cell{(column - 1) * 8, (row - 1) * 8, 8, 8};
      SDL_BlitSurface(m_font, &glyph, m_work, &cell);
      ++column;
    }
  }
  void line(int x1, int y1, int x2, int y2) { SDL_RenderDrawLine(m_renderer, x1, y1, x2, y2); }
  void copy_to_shown() {
    SDL_RenderFlush(m_renderer);
    SDL_BlitSurface(m_work, nullptr, m_shown, nullptr);
  }

 private:
  SDL_Surface* page(int width, int height) {
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormat(0, width, height, 8, SDL_PIXELFORMAT_INDEX8);
    if (surface == nullptr) throw std::runtime_error(SDL_GetError());
    SDL_SetSurfacePalette(surface, m_palette);
    return surface;
  }

  SDL_Palette* m_palette = nullptr;
  SDL_Surface* m_work = nullptr;
  SDL_Surface* m_shown = nullptr;
  SDL_Surface* m_font = nullptr;
  SDL_Renderer* m_renderer = nullptr;
};

constexpr std::string_view kTitleText = "Vi fra Kelmori Utd. pr\x91senterer";

// The title at 3.5 s: background colour 3, title text 1 at row 10, column 10, page copy.
void BM_SdlPeer_title(benchmark::State& state) {
  SdlPages pages;
  for (auto _ : state) {
    pages.clear(3);
    pages.print(kTitleText, 10, 10);
    pages.copy_to_shown();
    benchmark::ClobberMemory();
  }
}

struct Segment {
  int x1, y1, x2, y2;
};

// The star's 24 lines for a run of consecutive frames, worked out beforehand the way the
// scene works them out, so the peer frame is its drawing alone.
std::vector<std::array<Segment, 24>> star_frames(int count) {
  const long double step = 3.1415927L * 2 / 12;
  const long double divisor = 3.1415927L * 6;
  std::vector<std::array<Segment, 24>> frames;
  long double phase = 0;
  for (int f = 0; f < count; ++f) {
    phase += 0.01L;
    std::array<long double, 13> radius{};
    for (int k = 1; k <= 12; ++k) radius[k] = std::sin(k / divisor + phase * 3) * 30 + 70;
    const auto outer = [&](int k) {
      const long double angle = k * step + phase;
      const int i = (k - 1) % 12 + 1;
      return std::pair<int, int>(std::lrint(std::cos(angle) * radius[i] + 160),
                                 std::lrint(std::sin(angle) * radius[i] + 100));
    };
    const auto inner = [&](int k) {
      const long double angle = (k + 0.5L) * step + phase;
      return std::pair<int, int>(std::lrint(std::cos(angle) * 30 + 160),
                                 std::lrint(std::sin(angle) * 30 + 100));
    };
    std::array<Segment, 24> lines{};
    for (int k = 1; k <= 12; ++k) {
      const auto [ix, iy] = inner(k);
      const auto [ax, ay] = outer(k);
      const auto [bx, by] = outer(k + 1);
      lines[2 * k - 2] = {ax, ay, ix, iy};
      lines[2 * k - 1] = {bx, by, ix, iy};
    }
    frames.push_back(lines);
  }
  return frames;
}

// The star frame: green background, 24 lines, page copy.
void BM_SdlPeer_star(benchmark::State& state) {
  SdlPages pages;
  const std::vector<std::array<Segment, 24>> frames = star_frames(256);
  std::size_t frame = 0;
  for (auto _ : state) {
    pages.clear(2);
    for (const Segment& s : frames[frame]) pages.line(s.x1, s.y1, s.x2, s.y2);
    pages.copy_to_shown();
    benchmark::ClobberMemory();
    frame = (frame + 1) % frames.size();
  }
}

}  // namespace

void register_sdl_peer() {
  benchmark::RegisterBenchmark("BM_SdlPeer/title", BM_SdlPeer_title);
  benchmark::RegisterBenchmark("BM_SdlPeer/star", BM_SdlPeer_star);
}

}  // namespace kelmori

// SPDX-License-Identifier: MIT
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "registry.h"
#include "runtime/display.h"

namespace kelmori {
namespace {

constexpr double kPi = 3.14159265358979323846;

// The 320x200 mode with work page 1 and shown page 0, as the scenes use it.
Display scene_display() {
  Display display;
  display.select_screen_mode(7, 1, 0);
  return display;
}

void BM_FilledBox(benchmark::State& state) {
  Display display = scene_display();
  for (auto _ : state) {
    display.filled_box(0, 0, 320, 200, 2);
    benchmark::ClobberMemory();
  }
}

void BM_PageCopy(benchmark::State& state) {
  Display display = scene_display();
  for (auto _ : state) {
    display.page_copy(1, 0);
    benchmark::ClobberMemory();
  }
}

struct Segment {
  int x1, y1, x2, y2;
};

// 24 lines of 30 to 150 pixels at angles 15 degrees apart from 7.5 degrees on, so every octant
// holds three of them, in both directions; every fourth one is centred on an edge of the screen
// and crosses it.
std::vector<Segment> line_table() {
  std::vector<Segment> lines;
  for (int i = 0; i < 24; ++i) {
    const double length = 30 + 120.0 * i / 23;
    const double angle = (7.5 + 15 * i) * kPi / 180;
    double cx = 40 + (i * 97) % 240;
    double cy = 30 + (i * 61) % 140;
    if (i % 4 == 3) {
      const int edge = i / 4 % 4;
      if (edge == 0) cx = 0;
      if (edge == 1) cx = 319;
      if (edge == 2) cy = 0;
      if (edge == 3) cy = 199;
    }
    const double hx = std::cos(angle) * length / 2;
    const double hy = std::sin(angle) * length / 2;
    lines.push_back({static_cast<int>(std::lround(cx - hx)), static_cast<int>(std::lround(cy - hy)),
                     static_cast<int>(std::lround(cx + hx)),
                     static_cast<int>(std::lround(cy + hy))});
  }
  return lines;
}

void BM_Line(benchmark::State& state, const std::vector<Segment>& lines) {
  Display display = scene_display();
  for (auto _ : state) {
    for (const Segment& s : lines) display.line(s.x1, s.y1, s.x2, s.y2);
    benchmark::ClobberMemory();
  }
  state.counters["per_line"] = benchmark::Counter(
      static_cast<double>(lines.size()),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// A blob like the demo's: 24 points around (160, 100), the radii wobbling around 59 pixels so
// the inside holds about 11,000 pixels, joined by chords, and the outer outline 30 pixels
// further out, which crosses the top and bottom edges: the demo's 48 short lines.
std::vector<Segment> blob_chords() {
  const auto radius = [](int k) { return 59 + 9 * std::sin(k * 2.4); };
  const auto point = [](int k, double rho) {
    const double angle = (k % 24 + 1) * 2 * kPi / 24;
    return std::pair<int, int>{static_cast<int>(std::lround(std::cos(angle) * rho + 160)),
                               static_cast<int>(std::lround(std::sin(angle) * rho + 100))};
  };
  std::vector<Segment> chords;
  for (int k = 0; k < 24; ++k) {
    for (const double extra : {0.0, 30.0}) {
      const auto [x1, y1] = point(k, radius(k) + extra);
      const auto [x2, y2] = point(k + 1, radius((k + 1) % 24) + extra);
      chords.push_back({x1, y1, x2, y2});
    }
  }
  return chords;
}

void draw_blob(Display& display) {
  display.filled_box(0, 0, 320, 200, 2);
  for (const Segment& s : blob_chords()) display.line(s.x1, s.y1, s.x2, s.y2);
}

// The fill is timed alone: the unfilled blob is copied back between fills.
void BM_FloodFill(benchmark::State& state) {
  Display display = scene_display();
  draw_blob(display);
  display.page_copy(1, 2);
  const auto white_pixels = [&] {
    const std::uint8_t* page = std::as_const(display).page_data(1);
    return std::count(page, page + 320 * 200, 15);
  };
  const auto outline = white_pixels();
  display.flood_fill(160, 100);
  const auto filled = white_pixels() - outline;
  for (auto _ : state) {
    display.page_copy(2, 1);
    const auto start = std::chrono::steady_clock::now();
    display.flood_fill(160, 100);
    benchmark::ClobberMemory();
    const auto end = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  state.counters["pixels"] = static_cast<double>(filled);
}

constexpr std::string_view kTitleText = "Vi fra Kelmori Utd. pr\x91senterer";  // 31 characters
constexpr std::string_view kGreetingsText =
    "Pelko, Vu, Dreb, Sajk, Fim, Rundel, Trel0vik, Dobbergrum, Ulvo";  // 62 characters

void BM_PrintLine(benchmark::State& state, int mode, std::string_view text, int row, int column) {
  Display display;
  display.select_screen_mode(mode);
  for (auto _ : state) {
    display.set_text_cursor(row, column);
    display.print_line(text, true);
    benchmark::ClobberMemory();
  }
}

}  // namespace

void register_display_operations() {
  benchmark::RegisterBenchmark("BM_FilledBox/full_screen", BM_FilledBox);
  benchmark::RegisterBenchmark("BM_PageCopy", BM_PageCopy);
  benchmark::RegisterBenchmark("BM_Line/table_of_24", BM_Line, line_table());
  benchmark::RegisterBenchmark("BM_Line/blob_chords", BM_Line, blob_chords());
  benchmark::RegisterBenchmark("BM_FloodFill/blob", BM_FloodFill)->UseManualTime();
  benchmark::RegisterBenchmark("BM_PrintLine/mode7_31_chars", BM_PrintLine, 7, kTitleText, 10, 10);
  benchmark::RegisterBenchmark("BM_PrintLine/mode12_62_chars", BM_PrintLine, 12, kGreetingsText, 2,
                               1);
}

}  // namespace kelmori

// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <numeric>
#include <vector>

#include "host/scaling/plane_scaler.h"

namespace kelmori {
namespace {

// The sizes the recorder meets: both modes at the default video size, at smaller and larger
// 4:3 sizes up to the largest, an integer enlargement, the same size, and shrinking to the
// smallest.
struct Axis {
  int source, output;
};
constexpr Axis kAxes[] = {
    {320, 1440}, {200, 1080}, {640, 1440}, {480, 1080}, {320, 960},  {200, 720},
    {640, 1280}, {480, 960},  {320, 320},  {200, 240},  {640, 320},  {480, 240},
    {640, 160},  {480, 120},  {320, 3840}, {200, 2880}, {640, 3840}, {480, 2880},
    // The chroma planes of the smallest videos: 160x120, 168x126, 176x132.
    {640, 80},   {480, 60},   {640, 84},   {480, 63},   {640, 88},   {480, 66},
};

// A channel in which colour n has the value 16 n + 8, so every colour is told apart.
constexpr std::array<std::uint8_t, 16> kRamp = [] {
  std::array<std::uint8_t, 16> channel{};
  for (int n = 0; n < 16; ++n) channel[n] = static_cast<std::uint8_t>(16 * n + 8);
  return channel;
}();

std::vector<std::uint8_t> scaled(int sw, int sh, const std::vector<std::uint8_t>& indices, int ow,
                                 int oh) {
  SharpScaler scaler(sw, sh, ow, oh);
  std::vector<std::uint8_t> out(static_cast<std::size_t>(ow) * oh, 0xEE);
  scaler.scale(indices.data(), kRamp, out.data(), ow);
  return out;
}

TEST(AreaTaps, EveryOutputCellIsAWholeShareAndEverySourceCellGetsItsEvenShare) {
  for (const Axis axis : kAxes) {
    SCOPED_TRACE(std::to_string(axis.source) + " -> " + std::to_string(axis.output));
    const std::vector<AxisTaps> taps = area_taps(axis.source, axis.output);
    ASSERT_EQ(taps.size(), static_cast<std::size_t>(axis.output));
    std::vector<int> received(static_cast<std::size_t>(axis.source), 0);
    int expected_first = 0;
    for (const AxisTaps& cell : taps) {
      // Cells follow each other without gaps and stay inside the source.
      EXPECT_GE(cell.first, expected_first - 1);
      EXPECT_GE(cell.count, 1);
      EXPECT_LE(cell.first + cell.count, axis.source);
      int total = 0;
      for (int k = 0; k < cell.count; ++k) {
        total += cell.weight[k];
        received[cell.first + k] += cell.weight[k];
      }
      EXPECT_EQ(total, 256);
      expected_first = cell.first + cell.count;
    }
    // Every row (or column) of the source is shown equally thick, up to the rounding of the
    // weights to 1/256.
    const double even_share = 256.0 * axis.output / axis.source;
    for (int i = 0; i < axis.source; ++i) EXPECT_NEAR(received[i], even_share, 3.0) << i;
  }
}

TEST(AreaTaps, RejectsSizesItCannotScale) {
  const Axis bad[] = {{0, 10}, {10, 0}, {640, 79}, {5000, 5000}};
  for (const Axis axis : bad) {
    EXPECT_THROW(area_taps(axis.source, axis.output), std::invalid_argument) << axis.source;
  }
}

TEST(SharpScaler, AFlatPictureStaysExactlyFlatAtEverySize) {
  for (const Axis across : kAxes) {
    for (const Axis down : kAxes) {
      if (across.source * 5 != down.source * 8 && across.source * 3 != down.source * 4) continue;
      const std::vector<std::uint8_t> page(static_cast<std::size_t>(across.source) * down.source,
                                           9);
      const auto out = scaled(across.source, down.source, page, across.output, down.output);
      EXPECT_EQ(std::count(out.begin(), out.end(), kRamp[9]), static_cast<long>(out.size()))
          << across.source << "x" << down.source << " -> " << across.output << "x" << down.output;
    }
  }
}

TEST(SharpScaler, AWholeMultipleRepeatsEveryPixelUnblended) {
  // 640x480 at 1280x960: each pixel becomes a 2x2 block of its own value.
  std::vector<std::uint8_t> page(640 * 480);
  for (std::size_t i = 0; i < page.size(); ++i)
    page[i] = static_cast<std::uint8_t>((i * 7 + i / 640) % 16);
  const auto out = scaled(640, 480, page, 1280, 960);
  for (int y = 0; y < 960; ++y) {
    for (int x = 0; x < 1280; ++x) {
      ASSERT_EQ(out[y * 1280 + x], kRamp[page[(y / 2) * 640 + x / 2]]) << x << "," << y;
    }
  }
}

// How a 1-pixel line of colour 15 on colour 0 comes out along one output line: pixels of the
// full line value, blended pixels, and the line's total coverage in pixels.
struct LineProfile {
  int full = 0, blended = 0;
  double coverage = 0;
};
LineProfile profile(const std::uint8_t* out, int count, std::ptrdiff_t step) {
  LineProfile line;
  for (int i = 0; i < count; ++i) {
    const int value = out[i * step];
    line.full += value == kRamp[15];
    line.blended += value != kRamp[15] && value != kRamp[0];
    line.coverage += double(value - kRamp[0]) / (kRamp[15] - kRamp[0]);
  }
  return line;
}

TEST(SharpScaler, OnePixelLinesStayCrispAndEquallyThickWherever) {
  // 320x200 at 1440x1080: a pixel is 4.5 output pixels wide and 5.4 high. Lines at every
  // phase of that pattern, the picture's edges included.
  for (const int at : {0, 1, 2, 3, 4, 5, 101, 198, 199, 319}) {
    std::vector<std::uint8_t> column(320 * 200, 0), row(320 * 200, 0);
    for (int y = 0; y < 200; ++y) column[y * 320 + at] = 15;
    for (int x = 0; x < 320; ++x) row[(at % 200) * 320 + x] = 15;
    const auto wide = scaled(320, 200, column, 1440, 1080);
    const auto high = scaled(320, 200, row, 1440, 1080);
    for (const int line : {0, 537, 1079}) {
      const LineProfile across = profile(wide.data() + line * 1440, 1440, 1);
      EXPECT_GE(across.full, 3) << "column " << at;
      EXPECT_LE(across.full + across.blended, 6) << "column " << at;
      EXPECT_LE(across.blended, 2) << "column " << at;
      EXPECT_NEAR(across.coverage, 4.5, 0.02) << "column " << at;
    }
    for (const int line : {0, 720, 1439}) {
      const LineProfile down = profile(high.data() + line, 1080, 1440);
      EXPECT_GE(down.full, 4) << "row " << at;
      EXPECT_LE(down.full + down.blended, 7) << "row " << at;
      EXPECT_LE(down.blended, 2) << "row " << at;
      EXPECT_NEAR(down.coverage, 5.4, 0.02) << "row " << at;
    }
  }
}

TEST(SharpScaler, ShrinkingAveragesTheCoveredPixels) {
  // 640x480 at 320x240: each output pixel is the mean of a 2x2 block.
  std::vector<std::uint8_t> page(640 * 480);
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) page[y * 640 + x] = static_cast<std::uint8_t>((x ^ y) & 15);
  }
  const auto out = scaled(640, 480, page, 320, 240);
  for (int y = 0; y < 240; ++y) {
    for (int x = 0; x < 320; ++x) {
      int sum = 0;
      for (int dy = 0; dy < 2; ++dy) {
        for (int dx = 0; dx < 2; ++dx) sum += kRamp[page[(2 * y + dy) * 640 + 2 * x + dx]];
      }
      ASSERT_LE(std::abs(out[y * 320 + x] - sum / 4.0), 1.0) << x << "," << y;
    }
  }
}

TEST(SharpScaler, WritesEveryOutputPixelAndNothingBesideItsRows) {
  // Rows with a gap between them: the gap keeps its bytes.
  std::vector<std::uint8_t> page(320 * 200, 3);
  SharpScaler scaler(320, 200, 480, 360);
  const std::ptrdiff_t stride = 500;
  std::vector<std::uint8_t> out(stride * 360, 0xEE);
  scaler.scale(page.data(), kRamp, out.data(), stride);
  for (int y = 0; y < 360; ++y) {
    for (int x = 0; x < stride; ++x) {
      ASSERT_EQ(out[y * stride + x], x < 480 ? kRamp[3] : 0xEE) << x << "," << y;
    }
  }
}

}  // namespace
}  // namespace kelmori

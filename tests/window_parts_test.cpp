// SPDX-License-Identifier: MIT
// The window host's parts that need no window: where the picture goes, how it is scaled,
// whether there is a GPU, what the keys mean, the real-time clock and the machine shared by the
// program's and the window's threads.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <stdexcept>
#include <thread>

#include "host/command_line/options.h"
#include "host/scaling/picture_layout.h"
#include "host/scaling/surface_scaler.h"
#include "host/sound/music_drive.h"
#include "host/sound/tick_clock.h"
#include "host/window/gpu_signs.h"
#include "runtime/music_player.h"
#include "runtime/program_end.h"
#include "runtime/timing.h"

namespace kelmori {
namespace {

// ---- Picture layout ------------------------------------------------------------------------

struct LayoutCase {
  const char* name;
  // The output's size, the mode's native size and the shape of one native pixel: 5 by 6 makes
  // 320x200 as wide and high as 1600x1200, which is 4:3.
  int out_w, out_h, width, height, aspect_x, aspect_y;
  PictureFit fit;
  // Written as the picture's x, y, width and height, then the block size across and down, then
  // whether a smooth scaling step follows.
  PictureLayout expected;
};

// In the letterboxed case the height limits the picture: 600 rows allow 800 columns, leaving 100
// on each side. A native pixel is then 800 / 320 = 2.5 wide, rounded up to blocks of 3, and
// exactly 600 / 200 = 3 high; the uneven width alone makes it smooth. Pixel perfect ignores the
// pixel's shape and never goes below 1x, so a window that is too small gets a negative corner:
// (200 - 640) / 2 = -220.
TEST(PictureLayout, FitsEachModeAsTheTableSays) {
  const PictureFit aspect = PictureFit::Aspect, exact = PictureFit::PixelPerfect;
  const LayoutCase cases[] = {
      {"320x200 filling 4:3", 1280, 960, 320, 200, 5, 6, aspect, {{0, 0, 1280, 960}, 4, 5, true}},
      {"320x200 at exactly 5x6",
       1600,
       1200,
       320,
       200,
       5,
       6,
       aspect,
       {{0, 0, 1600, 1200}, 5, 6, false}},
      {"320x200 letterboxed", 1000, 600, 320, 200, 5, 6, aspect, {{100, 0, 800, 600}, 3, 3, true}},
      {"320x200 in a tall window",
       600,
       1000,
       320,
       200,
       5,
       6,
       aspect,
       {{0, 275, 600, 450}, 2, 3, true}},
      {"640x480 at exactly 2x",
       1280,
       960,
       640,
       480,
       1,
       1,
       aspect,
       {{0, 0, 1280, 960}, 2, 2, false}},
      {"640x480 on a 1080p screen",
       1920,
       1080,
       640,
       480,
       1,
       1,
       aspect,
       {{240, 0, 1440, 1080}, 3, 3, true}},
      {"640x480 shrunk", 320, 240, 640, 480, 1, 1, aspect, {{0, 0, 320, 240}, 1, 1, true}},
      {"text mode", 1280, 960, 640, 400, 5, 6, aspect, {{0, 0, 1280, 960}, 2, 3, true}},
      {"pixel perfect 3x", 1000, 600, 320, 200, 5, 6, exact, {{20, 0, 960, 600}, 3, 3, false}},
      {"pixel perfect, window too small",
       200,
       150,
       640,
       480,
       1,
       1,
       exact,
       {{-220, -165, 640, 480}, 1, 1, false}},
      {"no output", 0, 0, 320, 200, 5, 6, aspect, {}},
  };
  for (const LayoutCase& c : cases) {
    EXPECT_EQ(layout_picture(c.out_w, c.out_h, c.width, c.height, c.aspect_x, c.aspect_y, c.fit),
              c.expected)
        << c.name;
  }
}

TEST(PictureLayout, KeepsFourToThreeAndOnlyEverShrinksTheBlocks) {
  // The steps give 66 widths and 46 heights, each pair tried in three modes, so both limiting
  // sides and many rounding remainders occur.
  for (int out_w = 160; out_w <= 2600; out_w += 37) {
    for (int out_h = 120; out_h <= 2000; out_h += 41) {
      for (const auto& [width, height, ax, ay] :
           {std::array{320, 200, 5, 6}, std::array{640, 480, 1, 1}, std::array{640, 400, 5, 6}}) {
        const PictureLayout l =
            layout_picture(out_w, out_h, width, height, ax, ay, PictureFit::Aspect);
        const PixelRect& p = l.picture;
        SCOPED_TRACE(std::to_string(out_w) + "x" + std::to_string(out_h));
        // The picture has to touch the output's edges in at least one direction; otherwise it
        // could be larger.
        EXPECT_TRUE(p.w == out_w || p.h == out_h);
        EXPECT_LE(p.w, out_w);
        EXPECT_LE(p.h, out_h);
        // Exact 4:3 makes the difference 0. One pixel of rounding changes it by 3 in the width or
        // by 4 in the height, hence the limit.
        EXPECT_LE(std::abs(p.w * 3 - p.h * 4), 4);
        EXPECT_EQ(p.x, (out_w - p.w) / 2);
        EXPECT_EQ(p.y, (out_h - p.h) / 2);
        // Blocks at least as large as the picture and less than one block larger.
        EXPECT_GE(l.prescale_x * width, p.w);
        // For a picture 800 wide and a mode 320 wide the block size has to be 3: 3 * 320 = 960
        // covers it, while 2 * 320 = 640 falls short. A picture smaller than the mode keeps blocks
        // of 1.
        EXPECT_LT((l.prescale_x - 1) * width, std::max(p.w, width - 1));
        EXPECT_GE(l.prescale_y * height, p.h);
        EXPECT_LT((l.prescale_y - 1) * height, std::max(p.h, height - 1));
        // Smoothing is expected exactly when the image of blocks differs in size from the picture,
        // in either direction.
        EXPECT_EQ(l.smooth, l.prescale_x * width != p.w || l.prescale_y * height != p.h);
      }
    }
  }
}

TEST(PictureLayout, BlocksStayWithinTheLargestTexture) {
  // Without the limit the blocks would be 13 by 15, an image of 4160x3000. Within 2048 there is
  // room for 2048 / 320 = 6 and 2048 / 200 = 10 whole blocks, and the resulting 1920x2000 has to
  // be stretched.
  const PictureLayout l = layout_picture(4000, 3000, 320, 200, 5, 6, PictureFit::Aspect, 2048);
  EXPECT_EQ(l.prescale_x, 6);
  EXPECT_EQ(l.prescale_y, 10);
  EXPECT_TRUE(l.smooth);
}

TEST(PictureLayout, StartsAtTheLargestMultipleOf640x480ThatFitsTheDesktop) {
  // Each pair is the desktop and the window expected on it. 1920x1080 takes 2x, since 3x would be
  // 1440 high. Desktops too small for 640x480 get a smaller 4:3 window, and one 300 wide still
  // gets 320x240, which is wider than itself.
  const std::pair<WindowSize, WindowSize> cases[] = {
      {{1920, 1080}, {1280, 960}}, {{1920, 1040}, {1280, 960}},  {{1366, 768}, {640, 480}},
      {{1280, 1024}, {1280, 960}}, {{3840, 2160}, {2560, 1920}}, {{600, 400}, {448, 336}},
      {{300, 900}, {320, 240}},
  };
  for (const auto& [desktop, window] : cases) {
    EXPECT_EQ(default_window_size(desktop.w, desktop.h), window) << desktop.w << "x" << desktop.h;
  }
}

// ---- Sharp scaler --------------------------------------------------------------------------

std::array<std::uint32_t, 256> test_colours() {
  std::array<std::uint32_t, 256> colours{};
  for (int i = 0; i < 256; ++i) {
    // Opaque, with a different value for each index: the blue part alone differs for all 256, as
    // 37 is odd. Index 1 gives red 16, green 239 and blue 37, so swapped channels show up as wrong
    // colours.
    colours[i] = 0xFF000000u | static_cast<std::uint32_t>(i * 16 % 256) << 16 |
                 static_cast<std::uint32_t>(255 - i * 16 % 256) << 8 |
                 static_cast<std::uint32_t>(i * 37 % 256);
  }
  return colours;
}

std::vector<std::uint8_t> random_page(int width, int height, unsigned seed) {
  // The seed fixes the page, so a failure comes back on the next run. Only the numbers 0 to 15
  // occur.
  std::mt19937 random(seed);
  std::vector<std::uint8_t> page(static_cast<std::size_t>(width) * height);
  for (auto& p : page) p = static_cast<std::uint8_t>(random() % 16);
  return page;
}

// What a GPU makes of the layout, worked out the long way: the blocks image in full, then a
// bilinear sample at every output pixel's centre, the texture's edges clamped.
std::vector<std::uint32_t> long_way(const std::vector<std::uint8_t>& page, int width, int height,
                                    const PictureLayout& l,
                                    const std::array<std::uint32_t, 256>& colours) {
  const int bw = width * l.prescale_x, bh = height * l.prescale_y;
  std::vector<std::uint32_t> blocks(static_cast<std::size_t>(bw) * bh);
  for (int y = 0; y < bh; ++y) {
    for (int x = 0; x < bw; ++x) {
      blocks[y * bw + x] = colours[page[(y / l.prescale_y) * width + x / l.prescale_x]];
    }
  }
  const PixelRect& p = l.picture;
  std::vector<std::uint32_t> out(static_cast<std::size_t>(p.w) * p.h);
  for (int y = 0; y < p.h; ++y) {
    // Maps the centre of output row y into the blocks image; the 0.5 is taken off because that
    // image's rows have their centres at halves too. With 1000 block rows for 960 output rows, row
    // 0 lands at about 0.02. With equal sizes v is y itself and nothing is blended.
    const double v = std::clamp((y + 0.5) * bh / p.h - 0.5, 0.0, bh - 1.0);
    // On the last row both neighbours are the same row, which keeps the read inside the image.
    const int y0 = static_cast<int>(v), y1 = std::min(y0 + 1, bh - 1);
    for (int x = 0; x < p.w; ++x) {
      const double u = std::clamp((x + 0.5) * bw / p.w - 0.5, 0.0, bw - 1.0);
      const int x0 = static_cast<int>(u), x1 = std::min(x0 + 1, bw - 1);
      std::uint32_t pixel = 0;
      // Each byte of the pixel is blended by itself, alpha included, so nothing carries from one
      // channel into the next.
      for (int shift = 0; shift < 32; shift += 8) {
        const auto channel = [&](int xx, int yy) { return (blocks[yy * bw + xx] >> shift) & 0xFF; };
        // The two weights add up to 1: at u = 3.25, column 3 counts 0.75 and column 4 counts 0.25.
        const double top = channel(x0, y0) * (x0 + 1 - u) + channel(x1, y0) * (u - x0);
        const double bottom = channel(x0, y1) * (x0 + 1 - u) + channel(x1, y1) * (u - x0);
        const double value = top * (y0 + 1 - v) + bottom * (v - y0);
        pixel |= static_cast<std::uint32_t>(std::lround(value)) << shift;
      }
      out[y * p.w + x] = pixel;
    }
  }
  return out;
}

// The largest difference in any one byte, so that an error in one channel is not averaged away by
// the others.
int channel_difference(std::uint32_t a, std::uint32_t b) {
  int most = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    most = std::max(most, std::abs(static_cast<int>((a >> shift) & 0xFF) -
                                   static_cast<int>((b >> shift) & 0xFF)));
  }
  return most;
}

TEST(SurfaceScaler, GivesWhatTheGpuGivesForTheSameLayout) {
  const auto colours = test_colours();
  const std::array<int, 4> modes[] = {{320, 200, 5, 6}, {640, 480, 1, 1}};
  const std::pair<int, int> outputs[] = {
      {1280, 960}, {1000, 600}, {1600, 1200}, {777, 555}, {300, 200}};
  for (const auto& [width, height, ax, ay] : modes) {
    const auto page = random_page(width, height, static_cast<unsigned>(width));
    for (const auto& [out_w, out_h] : outputs) {
      SCOPED_TRACE(std::to_string(width) + " in " + std::to_string(out_w) + "x" +
                   std::to_string(out_h));
      const PictureLayout l =
          layout_picture(out_w, out_h, width, height, ax, ay, PictureFit::Aspect);
      // The filling marks pixels the scaler has not written. Its alpha is 0xDE while each test
      // colour has 0xFF, so it is none of the page's colours.
      std::vector<std::uint32_t> out(static_cast<std::size_t>(out_w) * out_h, 0xDEADBEEF);
      SurfaceScaler scaler;
      scaler.set_colours(colours);
      // The last argument is the length of an output row in bytes, four for each pixel, not in
      // pixels.
      scaler.scale({width, height, page.data(), 0, ax, ay}, l, out.data(), out_w, out_h, out_w * 4);
      const auto expected = long_way(page, width, height, l, colours);
      int worst = 0;
      for (int y = 0; y < l.picture.h; ++y) {
        // Needs no check against the output's edges, because a picture laid out with Aspect lies
        // within the output.
        for (int x = 0; x < l.picture.w; ++x) {
          worst =
              std::max(worst, channel_difference(out[(y + l.picture.y) * out_w + x + l.picture.x],
                                                 expected[y * l.picture.w + x]));
        }
      }
      // Two rounding steps, across then down.
      EXPECT_LE(worst, 2);
      // Nothing outside the picture is touched.
      int outside = 0;
      for (int y = 0; y < out_h; ++y) {
        for (int x = 0; x < out_w; ++x) {
          const bool in = x >= l.picture.x && x < l.picture.x + l.picture.w && y >= l.picture.y &&
                          y < l.picture.y + l.picture.h;
          outside += !in && out[y * out_w + x] != 0xDEADBEEF;
        }
      }
      EXPECT_EQ(outside, 0);
    }
  }
}

TEST(SurfaceScaler, BlendsEachNativeEdgeOverAtMostOneOutputPixel) {
  // Stripes one native pixel wide: every output column is either a pure stripe or a mix at an
  // edge, and the pure runs of all stripes are equally long to within one pixel.
  const int width = 320, height = 200;
  std::vector<std::uint8_t> page(width * height);
  for (int y = 0; y < height; ++y) {
    // Neighbouring columns always differ, so each native edge is visible in the output.
    for (int x = 0; x < width; ++x) page[y * width + x] = (x % 2) ? 15 : 0;
  }
  const auto colours = test_colours();
  for (const int out_w : {1000, 1280, 1440, 1920}) {
    // The 4:3 output is filled by the picture, which therefore starts at 0, 0. The stripes are
    // vertical, so the first output row can speak for all the others.
    const int out_h = out_w * 3 / 4;
    const PictureLayout l = layout_picture(out_w, out_h, width, height, 5, 6, PictureFit::Aspect);
    std::vector<std::uint32_t> out(static_cast<std::size_t>(out_w) * out_h);
    SurfaceScaler scaler;
    scaler.set_colours(colours);
    scaler.scale({width, height, page.data(), 0, 5, 6}, l, out.data(), out_w, out_h, out_w * 4);
    std::vector<int> runs;
    int run = 0, mixed_in_a_row = 0, most_mixed_in_a_row = 0;
    // Goes one step past the end, where the value 0 is neither stripe colour and closes the last
    // run. That step counts as mixed as well, so a blended last column would make two in a row and
    // fail.
    for (int x = 0; x <= l.picture.w; ++x) {
      const std::uint32_t c = x < l.picture.w ? out[x] : 0;
      const bool pure = c == colours[0] || c == colours[15];
      // A run ends at a mixed pixel or where one pure colour meets the other. At 1280 each stripe
      // is exactly 4 wide, and the second case is the one that separates them.
      if (x > 0 && (!pure || c != out[x - 1])) {
        if (run > 0) runs.push_back(run);
        run = 0;
      }
      if (pure) {
        ++run;
        mixed_in_a_row = 0;
      } else {
        most_mixed_in_a_row = std::max(most_mixed_in_a_row, ++mixed_in_a_row);
      }
    }
    SCOPED_TRACE(out_w);
    EXPECT_LE(most_mixed_in_a_row, 1);
    // One run for each native column: no stripe may be lost to blending or merged with its
    // neighbour.
    EXPECT_EQ(runs.size(), static_cast<std::size_t>(width));
    const auto [shortest, longest] = std::minmax_element(runs.begin(), runs.end());
    EXPECT_LE(*longest - *shortest, 1);
  }
}

TEST(SurfaceScaler, RedrawsOnlyTheRowsOfChangedNativeRows) {
  const auto colours = test_colours();
  const int width = 320, height = 200, out_w = 1000, out_h = 700;
  const PictureLayout l = layout_picture(out_w, out_h, width, height, 5, 6, PictureFit::Aspect);
  const auto before = random_page(width, height, 1);
  auto after = before;
  std::vector<bool> changed(height);
  // The first and last rows, two neighbours and one row on its own.
  for (const int row : {0, 57, 58, 120, 199}) {
    changed[row] = true;
    // Flipping these bits always changes the number and keeps it between 0 and 15.
    for (int x = 0; x < width; x += 3) after[row * width + x] ^= 5;
  }
  SurfaceScaler scaler;
  scaler.set_colours(colours);
  std::vector<std::uint32_t> out(static_cast<std::size_t>(out_w) * out_h);
  const auto whole =
      scaler.scale({width, height, before.data(), 7, 5, 6}, l, out.data(), out_w, out_h, out_w * 4);
  EXPECT_EQ(whole, (std::vector<SurfaceScaler::RowSpan>{{l.picture.y, l.picture.y + l.picture.h}}));
  // Draws into the same buffer as before, so rows the scaler leaves alone must still be right from
  // the first call.
  const auto spans = scaler.scale({width, height, after.data(), 7, 5, 6}, l, out.data(), out_w,
                                  out_h, out_w * 4, &changed);

  std::vector<std::uint32_t> expected(out.size());
  SurfaceScaler fresh;
  fresh.set_colours(colours);
  fresh.scale({width, height, after.data(), 7, 5, 6}, l, expected.data(), out_w, out_h, out_w * 4);
  // Compared with a scaler that has seen only the new page: a changed row left out, or a blended
  // edge not redrawn, would differ.
  EXPECT_EQ(out, expected);
  // Each changed row, with the blended rows at its edges; far fewer rows than the picture's.
  int rows = 0;
  // y1 is the row after the span's last one.
  for (const auto& span : spans) rows += span.y1 - span.y0;
  EXPECT_EQ(spans.size(), 4u);  // rows 57 and 58 are neighbours
  // The picture is 700 rows high for 200 native ones, 3.5 each, so a changed row is allowed at
  // least 3 and fewer than 5 output rows on average.
  EXPECT_LT(rows, 5 * 5);
  EXPECT_GE(rows, 5 * 3);
}

TEST(SurfaceScaler, ClipsAPictureLargerThanTheOutput) {
  const auto page = random_page(640, 480, 7);
  // The picture keeps its 640x480 and is centred, so its corner lies at (200 - 640) / 2 = -220 and
  // (150 - 480) / 2 = -165.
  const PictureLayout l = layout_picture(200, 150, 640, 480, 1, 1, PictureFit::PixelPerfect);
  // One guard row above and below the output.
  std::vector<std::uint32_t> out(200 * 152, 0xDEADBEEF);
  SurfaceScaler scaler;
  const auto colours = test_colours();
  scaler.set_colours(colours);
  // Starts one row into the buffer, which leaves rows 0 and 151 as the guards.
  scaler.scale({640, 480, page.data(), 0, 1, 1}, l, out.data() + 200, 200, 150, 200 * 4);
  for (int x = 0; x < 200; ++x) {
    EXPECT_EQ(out[x], 0xDEADBEEF);
    EXPECT_EQ(out[151 * 200 + x], 0xDEADBEEF);
  }
  // The middle of the page, unscaled.
  EXPECT_EQ(out[200 + 0], colours[page[165 * 640 + 220]]);
  // The last output pixel, 199, 149, shows the page at 419, 314.
  EXPECT_EQ(out[200 + 149 * 200 + 199], colours[page[(165 + 149) * 640 + 220 + 199]]);
}

// ---- Whether there is a GPU ----------------------------------------------------------------

TEST(GpuSigns, ARenderNodeOrNvidiasDeviceIsAGpuADisplayOnlyDeviceIsNot) {
  namespace fs = std::filesystem;
  // The process number keeps test processes running side by side out of each other's folders.
  const fs::path dev = fs::temp_directory_path() / ("kelmori-dev-" + std::to_string(getpid()));
  const struct {
    const char* name;
    std::vector<std::string> nodes;
    bool gpu;
  } cases[] = {
      {"no dri folder", {}, false},
      {"an empty dri folder", {"dri/"}, false},
      {"a display-only device", {"dri/card0", "dri/by-path/"}, false},
      {"a render node", {"dri/card0", "dri/renderD128"}, true},
      {"NVIDIA's control device", {"nvidiactl", "nvidia0"}, true},
  };
  for (const auto& c : cases) {
    // Emptied for each case, or a node left by the one before would decide the result.
    fs::remove_all(dev);
    fs::create_directories(dev);
    for (const std::string& node : c.nodes) {
      // A name ending in a slash becomes a folder, any other a plain file of one byte. The cases
      // that expect a GPU therefore need has_gpu_device to accept files that are not real devices.
      if (node.back() == '/') {
        fs::create_directories(dev / node);
      } else {
        fs::create_directories((dev / node).parent_path());
        std::ofstream(dev / node).put('\0');
      }
    }
    EXPECT_EQ(has_gpu_device(dev), c.gpu) << c.name;
  }
  fs::remove_all(dev);
}

// ---- Clock ---------------------------------------------------------------------------------

// A steady clock that moves only when the test says.
struct FakeSteady {
  std::chrono::steady_clock::time_point now{};
  void advance_counts(std::int64_t counts) {
    // Whole nanoseconds only: the division drops the rest, which is why readings taken from this
    // clock are compared to within one count.
    now += std::chrono::nanoseconds(counts * 1'000'000'000 / kTimerHz);
  }
};

TEST(TickClock, FollowsTheSteadyClockThenTheMusicThenTheSteadyClockAgain) {
  FakeSteady steady;
  TickClock clock([&] { return steady.now; });
  steady.advance_counts(kTimerHz);
  EXPECT_NEAR(clock.counts(), kTimerHz, 1);

  // Music starts: from now on 32 music ticks make one system tick, whatever the steady clock
  // does meanwhile (the sound device's clock runs a little fast or slow, or ahead in bursts).
  const std::int64_t at_start = clock.counts();
  // The first tick only sets the starting point: the music's numbering may begin anywhere, here at
  // 1000, and the reading must not jump.
  clock.music_tick(1000, true);
  EXPECT_EQ(clock.counts(), at_start);
  for (int i = 1; i <= 32; ++i) {
    // These 32000 counts of steady time must not appear in the reading while the music leads.
    steady.advance_counts(1000);
    clock.music_tick(1000 + i, true);
  }
  EXPECT_EQ(clock.counts(), at_start + kCountsPerSystemTick);
  // With no new music tick the reading stands still, however far the steady clock runs.
  steady.advance_counts(kTimerHz);
  EXPECT_EQ(clock.counts(), at_start + kCountsPerSystemTick);

  // Music stops: the steady clock goes on from the music's reading.
  clock.music_tick(1033, false);
  // The tick that reports the stop still counts: from 1000 to 1033 are 33 music ticks, one more
  // than a system tick's 32.
  const std::int64_t at_stop = at_start + 33 * kCountsPerMusicTick;
  EXPECT_EQ(clock.counts(), at_stop);
  steady.advance_counts(5000);
  EXPECT_NEAR(clock.counts(), at_stop + 5000, 1);
}

TEST(TickClock, NeverGoesBack) {
  FakeSteady steady;
  TickClock clock([&] { return steady.now; });
  std::mt19937 random(3);
  std::int64_t index = 0, last = 0;
  bool playing = false;
  for (int step = 0; step < 5000; ++step) {
    // Up to 2999 counts a step, while the music starts or stops in about one step of 50 and sends
    // a tick in about every second one. The two clocks drift apart, and each change of lead is a
    // chance to jump back.
    steady.advance_counts(random() % 3000);
    if (random() % 50 == 0) playing = !playing;
    if (random() % 2) clock.music_tick(index++, playing);
    const std::int64_t now = clock.counts();
    // Equal readings are allowed, as the clock may stand still between music ticks. ASSERT ends
    // the test at the first step back.
    ASSERT_GE(now, last) << "step " << step;
    last = now;
  }
}

TEST(TickClock, SaysWhenTheSteadyClockReachesAReading) {
  FakeSteady steady;
  TickClock clock([&] { return steady.now; });
  // On a fresh clock the reading is 0, so one system tick lies 65536 counts ahead.
  const auto due = clock.steady_time_of(kCountsPerSystemTick);
  EXPECT_NEAR(std::chrono::duration<double>(due - steady.now).count(), 65536.0 / kTimerHz, 1e-6);
  // A reading that has already been reached is due at once, not in the past.
  EXPECT_EQ(clock.steady_time_of(0), steady.now);
}

// ---- Options -------------------------------------------------------------------------------

TEST(WindowOptions, Parse) {
  const Options defaults = parse_options({});
  // Whether a rate was given is kept apart from the rate, so a default can be told from the same
  // number typed by the user.
  EXPECT_FALSE(defaults.fps_given);
  EXPECT_FALSE(defaults.fps_max);
  EXPECT_FALSE(defaults.window);

  const Options o =
      parse_options({"--fps", "max", "--window", "900x600", "--fullscreen", "--pixel-perfect"});
  EXPECT_TRUE(o.fps_max);
  EXPECT_TRUE(o.fullscreen);
  EXPECT_TRUE(o.pixel_perfect);
  // Asserted, not just expected, because the next lines read through the optional.
  ASSERT_TRUE(o.window);
  EXPECT_EQ(o.window->width, 900);
  EXPECT_EQ(o.window->height, 600);
  // A number and "max" exclude each other here: 24 sets the rate and leaves fps_max off.
  const Options paced = parse_options({"--fps", "24"});
  EXPECT_TRUE(paced.fps_given);
  EXPECT_FALSE(paced.fps_max);
  EXPECT_EQ(paced.fps, 24);
}

}  // namespace
}  // namespace kelmori

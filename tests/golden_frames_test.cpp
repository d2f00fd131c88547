// SPDX-License-Identifier: MIT
// Golden frames: a few pictures of the demo at fixed virtual times, compared pixel for pixel
// with the PNGs under tests/golden. After an intended change of the picture, accept the new
// frames with
//   KELMORI_UPDATE_GOLDEN=1 build/kelmori_tests --gtest_filter='GoldenFrames*'
// On a mismatch the test writes the frame it got and a difference picture (white where the
// two differ) under golden-failures/ in the current directory.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <vector>

#include "demo/scenes.h"
#include "host/recorders/shared/png_writer.h"
#include "host/virtual_time/virtual_machine.h"
#include "png_pixels.h"
#include "runtime/palette.h"
#include "runtime/runtime.h"

namespace kelmori {
namespace {

namespace fs = std::filesystem;

struct Picture {
  int width = 0, height = 0, mode = 0, aspect_x = 1, aspect_y = 1;
  std::vector<std::uint8_t> pixels;
  FrameView view() const { return {width, height, pixels.data(), mode, aspect_x, aspect_y}; }
};

const std::map<std::string, double> kGoldenTimes = {
    {"title-4.5s", 4.5}, {"blob-12s", 12}, {"star-30s", 30}, {"cube-47s", 47}, {"closing-65s", 65},
};

TEST(GoldenFrames, MatchThePicturesOfTheDemoAtFixedTimes) {
  std::map<std::int64_t, std::string> wanted;
  for (const auto& [name, time] : kGoldenTimes) wanted[std::llround(time * 60)] = name;
  std::map<std::string, Picture> got;
  VirtualMachine machine(
      {.start_time_of_day = system_ticks_at(12 * 3600)},
      [&](std::int64_t index, const FrameView& view) {
        const auto found = wanted.find(index);
        if (found == wanted.end()) return;
        got[found->second] = {view.width,    view.height,
                              view.mode,     view.aspect_x,
                              view.aspect_y, {view.pixels, view.pixels + view.width * view.height}};
      });
  Runtime runtime(machine);
  ASSERT_EQ(runtime.run(title_sequence), 0);
  ASSERT_EQ(got.size(), kGoldenTimes.size());

  const fs::path golden = fs::path(KELMORI_SOURCE_DIR) / "tests" / "golden";
  const bool update = std::getenv("KELMORI_UPDATE_GOLDEN") != nullptr;
  for (const auto& [name, picture] : got) {
    const fs::path path = golden / (name + ".png");
    if (update) {
      fs::create_directories(golden);
      write_png(path.string(), picture.view());
      continue;
    }
    const auto expected = testing::read_png_rgb(path.string(), picture.width, picture.height);
    ASSERT_TRUE(expected.has_value()) << "cannot read " << path;
    Picture difference = picture;
    int differing = 0;
    for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
      const Rgb colour = kPalette[picture.pixels[i]];
      const bool same = colour.r == (*expected)[3 * i] && colour.g == (*expected)[3 * i + 1] &&
                        colour.b == (*expected)[3 * i + 2];
      difference.pixels[i] = same ? 0 : 15;
      differing += !same;
    }
    if (differing != 0) {
      fs::create_directories("golden-failures");
      write_png("golden-failures/" + name + "_actual.png", picture.view());
      write_png("golden-failures/" + name + "_diff.png", difference.view());
    }
    EXPECT_EQ(differing, 0) << name << ": pixels differ; see golden-failures/ and, if the "
                            << "change is intended, run with KELMORI_UPDATE_GOLDEN=1";
  }
}

}  // namespace
}  // namespace kelmori

// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "demo/scenes.h"
#include "demo_run.h"
#include "runtime/clock.h"
#include "runtime/numeric.h"
#include "runtime/random_generator.h"
#include "screen_text.h"

namespace kelmori {
namespace {

using testing::counts;
using testing::seconds;

enum class Scene { Title, Blob, Star, Cube, Closing };

const std::string kTitle1 = "Vi fra Kelmori Utd. pr\x91senterer";
const std::string kTitle2 = "Monokrom gr\x9Bn KU oldschool pis";
const std::string kCaption = "Rigtige m\x91nd laver selv deres 3d-motor";

// One frame of the demo's loops: the shown page right after a page copy.
struct Frame {
  std::int64_t at;
  Scene scene;
  std::vector<std::uint8_t> pixels;
  std::uint8_t pixel(int x, int y) const { return pixels[y * 320 + x]; }
};

// Tells the scene from the picture, in the order the scenes come.
Scene classify(const FrameView& view, Scene previous) {
  if (view.mode == 12) return Scene::Closing;
  const std::uint8_t corner = view.pixels[0];
  const std::uint8_t centre = view.pixels[100 * 320 + 160];
  if (previous == Scene::Title && centre == corner) return Scene::Title;
  if (previous <= Scene::Blob && centre == 15) return Scene::Blob;
  if (testing::screen_row(view, 1) == kCaption) return Scene::Cube;
  return Scene::Star;
}

// The whole demo on virtual time, every frame kept, once for all tests here.
class DemoRun : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_frames = new std::vector<Frame>;
    Scene scene = Scene::Title;
    testing::WatchedMachine machine(
        testing::test_settings(), [&](std::int64_t now, const FrameView& view, bool page_copy) {
          if (!page_copy) return;
          scene = classify(view, scene);
          s_frames->push_back(
              {now, scene, std::vector<std::uint8_t>(view.pixels, view.pixels + 320 * 200)});
        });
    Runtime runtime(machine);
    s_exit_code = runtime.run(title_sequence);
    s_end = machine.now();
    s_start_clock = clock_seconds(testing::test_settings().start_time_of_day);
  }
  static void TearDownTestSuite() { delete s_frames; }

  static const Frame& first(Scene scene) {
    for (const Frame& frame : *s_frames) {
      if (frame.scene == scene) return frame;
    }
    throw std::logic_error("scene never shown");
  }
  // Whole seconds on the title's clock at a moment.
  static double title_seconds(std::int64_t at) {
    const std::int64_t ticks =
        testing::test_settings().start_time_of_day + at / kCountsPerSystemTick;
    return std::floor(static_cast<long double>(clock_seconds(ticks)) - s_start_clock);
  }

  static inline std::vector<Frame>* s_frames = nullptr;
  static inline int s_exit_code = -1;
  static inline std::int64_t s_end = 0;
  static inline float s_start_clock = 0;
};

TEST_F(DemoRun, PlaysEveryScene_InOrder_AndEndsWithZero) {
  EXPECT_EQ(s_exit_code, 0);
  Scene previous = Scene::Title;
  std::map<Scene, int> frames;
  for (const Frame& frame : *s_frames) {
    EXPECT_GE(frame.scene, previous);
    previous = frame.scene;
    ++frames[frame.scene];
  }
  for (const Scene scene : {Scene::Title, Scene::Blob, Scene::Star, Scene::Cube}) {
    EXPECT_GT(frames[scene], 500) << static_cast<int>(scene);
  }
  // Ten title seconds, three scenes of fifteen, then the closing screen: a pause of 36 ticks,
  // the tune until the last tick of its second-to-last note (190 ticks before its end), and a
  // pause of 55 ticks.
  const double tick = 65536.0 / kTimerHz;
  const double closing = 36 * tick + (2 * 2834 - 190) * 2048.0 / kTimerHz + 55 * tick;
  EXPECT_NEAR(seconds(s_end), 10 + 45 + closing, 0.2);
}

TEST_F(DemoRun, TitleBackgroundIsTheWholeSecondsAndTextsShowInTheirWindows) {
  const std::map<int, std::string> texts = {
      {3, kTitle1}, {4, kTitle1}, {6, kTitle2}, {7, kTitle2}, {9, "ca. her"}};
  std::map<int, int> frames_per_second;
  for (const Frame& frame : *s_frames) {
    if (frame.scene != Scene::Title) break;
    const int s = static_cast<int>(title_seconds(frame.at));
    ++frames_per_second[s];
    ASSERT_TRUE(std::all_of(frame.pixels.begin(), frame.pixels.begin() + 320 * 72,
                            [&](std::uint8_t p) { return p == s; }))
        << "background at " << seconds(frame.at);
    const FrameView view{320, 200, frame.pixels.data(), 7, 5, 6};
    const auto text = texts.find(s);
    const std::string expected = text == texts.end() ? "" : std::string(9, ' ') + text->second;
    ASSERT_EQ(testing::screen_row(view, 10), expected) << "at " << seconds(frame.at);
  }
  EXPECT_EQ(s_frames->front().pixel(0, 0), 0);  // the first pass is black
  EXPECT_EQ(frames_per_second.size(), 10u);     // 0 to 9; 10 hands over unseen
  EXPECT_EQ(frames_per_second.rbegin()->first, 9);
}

TEST(TitleSequence, EachTestOfAPassReadsTheClockAnew) {
  // With clock readings spread over a pass, a pass can read 4 for the colour and the lower
  // bound of text 1 and 5 for its upper bound: the background is red and no text shows.
  VirtualMachine::Settings settings = testing::test_settings();
  settings.clock_read_cost = kCountsPerSystemTick / 3;
  bool straddled = false;
  testing::WatchedMachine machine(settings, [&](std::int64_t, const FrameView& view, bool copy) {
    if (copy && view.pixels[0] == 4 && testing::screen_row(view, 10).empty()) straddled = true;
  });
  Runtime runtime(machine);
  EXPECT_EQ(runtime.run(title_sequence), 0);
  EXPECT_TRUE(straddled);
}

TEST_F(DemoRun, BlobFirstFrameShowsTheRadiiAfterOneUpdate) {
  RandomGenerator random;
  float radius[25], speed[25];
  for (int k = 1; k <= 24; ++k) {
    radius[k] = static_cast<float>(Extended{random.next()} * 40 + 20);
    speed[k] = static_cast<float>(Extended{random.next()} * 2 + Extended{0.4f});
    radius[k] = static_cast<float>(Extended{radius[k]} + speed[k]);
  }
  const float step = static_cast<float>(Extended{3.1415927f} * 2 / 24);
  const Frame& frame = first(Scene::Blob);
  EXPECT_EQ(frame.pixel(160, 100), 15);
  for (int k = 1; k <= 24; ++k) {
    const auto point = [&](Extended rho) {
      const Extended angle = Extended{static_cast<float>(k)} * step;
      return std::pair<int, int>(round_to_int16(static_cast<float>(std::cos(angle) * rho + 160)),
                                 round_to_int16(static_cast<float>(std::sin(angle) * rho + 100)));
    };
    const auto [ix, iy] = point(radius[k]);
    const auto [mx, my] = point(Extended{radius[k]} + 15);
    const auto [ox, oy] = point(Extended{radius[k]} + 30);
    EXPECT_EQ(frame.pixel(ix, iy), 15) << k;  // on the filled inner outline
    EXPECT_EQ(frame.pixel(mx, my), 2) << k;   // green between the outlines
    if (oy >= 0 && oy < 200) {
      EXPECT_EQ(frame.pixel(ox, oy), 15) << k;  // on the outer outline
    }
  }
}

TEST_F(DemoRun, StarFirstFrameHasItsPhaseAlreadyAdvanced) {
  const float pi = 3.1415927f;
  const float s = static_cast<float>(Extended{pi} * 2 / 12);
  const float d = static_cast<float>(Extended{pi} * 6);
  const float phase = 0.01f;
  const Frame& frame = first(Scene::Star);
  EXPECT_EQ(frame.pixel(160, 100), 2);
  for (int k = 1; k <= 12; ++k) {
    const float r = static_cast<float>(std::sin(Extended(k) / d + Extended{phase} * 3) * 30 + 70);
    const Extended outer = Extended(k) * s + phase;
    const Extended inner = (Extended(k) + Extended{0.5f}) * s + phase;
    const int ox = round_to_int16(static_cast<float>(std::cos(outer) * r + 160));
    const int oy = round_to_int16(static_cast<float>(std::sin(outer) * r + 100));
    const int ix = round_to_int16(static_cast<float>(std::cos(inner) * 30 + 160));
    const int iy = round_to_int16(static_cast<float>(std::sin(inner) * 30 + 100));
    if (oy < 200) {
      EXPECT_EQ(frame.pixel(ox, oy), 15) << k;
    }
    EXPECT_EQ(frame.pixel(ix, iy), 15) << k;
  }
}

TEST_F(DemoRun, CubeFirstFrameIsTheUnrotatedModelUnderItsCaption) {
  const Frame& frame = first(Scene::Cube);
  // The far face's corners at x 118 and 202, y 58 and 142; the near face's at 98/222, 38/162.
  for (const int x : {118, 202}) {
    for (const int y : {58, 142}) EXPECT_EQ(frame.pixel(x, y), 15) << x << "," << y;
  }
  for (const int x : {98, 222}) {
    for (const int y : {38, 162}) EXPECT_EQ(frame.pixel(x, y), 15) << x << "," << y;
  }
  EXPECT_EQ(frame.pixel(160, 58), 15);   // far face, top edge
  EXPECT_EQ(frame.pixel(160, 162), 15);  // near face, bottom edge
  EXPECT_EQ(frame.pixel(117, 100), 2);   // between the faces
  EXPECT_EQ(frame.pixel(99, 100), 2);
  EXPECT_EQ(frame.pixel(160, 100), 2);
  // The caption: white on a black band 38 cells wide; the rest of rows 0 to 8 stays green.
  EXPECT_EQ(frame.pixel(303, 7), 0);
  EXPECT_EQ(frame.pixel(304, 7), 2);
  for (int x = 0; x < 320; ++x) EXPECT_EQ(frame.pixel(x, 8), 2) << x;
}

TEST_F(DemoRun, EverySceneLastsJustOverFifteenSeconds) {
  const double frame = 1.0 / 60;
  const double tick = 65536.0 / kTimerHz;
  const std::pair<Scene, Scene> links[] = {{Scene::Blob, Scene::Star},
                                           {Scene::Star, Scene::Cube},
                                           {Scene::Cube, Scene::Closing}};
  for (const auto& [scene, next] : links) {
    std::int64_t last = 0;
    for (const Frame& f : *s_frames) {
      if (f.scene == scene) last = f.at;
    }
    const double length = seconds(last - first(scene).at);
    EXPECT_GT(length, 15 - frame - tick) << static_cast<int>(scene);
    EXPECT_LT(length, 15 + frame + tick) << static_cast<int>(scene);
  }
  EXPECT_NEAR(seconds(first(Scene::Blob).at), 10, 0.1);
}

}  // namespace
}  // namespace kelmori

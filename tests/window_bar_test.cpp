// SPDX-License-Identifier: MIT
// The window's timeline bar end to end: the program under an Xvfb of the test's own, the
// pointer moved and its button pressed through XTEST, screenshots read back into the native
// pixels and set against the recorder's frames. The moments come from what the program shows
// (the frame on view, the knob, the position), never from how soon the test looks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "demo/scenes.h"
#include "demo_run.h"
#include "host/recorders/shared/png_writer.h"
#include "host/timeline/bar_overlay.h"
#include "host/timeline/demo_timeline.h"
#include "host/timeline/timeline_bar.h"
#include "runtime/runtime.h"
#include "runtime/tone_synth.h"
#include "screen_text.h"
#include "window_harness.h"

namespace kelmori::testing {
namespace {

using namespace std::chrono_literals;

constexpr auto kStartTimeout = 30s;
constexpr auto kSceneTimeout = 60s;
// The default window on the 1280x1024 screen: 1280x960, which both modes fill.
constexpr PixelRect kPicture{0, 0, 1280, 960};

std::size_t hash_of(const std::uint8_t* pixels, std::size_t size) {
  return std::hash<std::string_view>{}(
      std::string_view(reinterpret_cast<const char*>(pixels), size));
}

// The recorder's run from the time of day the program started at: the demo's frames and the
// tune's place depend a little on the clock's readings.
struct RecordedRun {
  DemoTimeline timeline;
  std::vector<ToneChange> tune;
  std::vector<std::size_t> whole;      // each frame's hash
  std::vector<std::size_t> above_bar;  // the hash of its rows above all the bar draws
  std::vector<bool> large;             // the 640x480 mode, or the 320x200 one

  std::size_t frame_at(std::int64_t moment) const {
    return static_cast<std::size_t>(moment * 60 / kTimerHz);
  }
};

RecordedRun record_run(std::int64_t start_time_of_day) {
  RecordedRun run;
  VirtualMachine::Settings settings = test_settings();
  settings.start_time_of_day = start_time_of_day;
  VirtualMachine machine(settings, [&](std::int64_t, const FrameView& view) {
    const auto size = static_cast<std::size_t>(view.width) * view.height;
    const BarGeometry g = bar_geometry(view.width, view.height);
    run.whole.push_back(hash_of(view.pixels, size));
    run.above_bar.push_back(hash_of(view.pixels, static_cast<std::size_t>(g.top) * view.width));
    run.large.push_back(view.width == 640);
  });
  Runtime runtime(machine);
  runtime.run(title_sequence);
  run.tune = machine.tone_changes();
  run.timeline = survey_timeline(settings);
  return run;
}

// What the screenshot shows in one mode, or nothing while the window is not its default size.
std::optional<NativePicture> native_picture(VirtualDisplay& display, unsigned long window,
                                            bool large) {
  const auto shot = display.grab(window);
  if (!shot || shot->width != kPicture.w || shot->height != kPicture.h) return {};
  return read_native(*shot, kPicture, large ? 640 : 320, large ? 480 : 200);
}

// Where the screenshot's knob is: the middle of the white run along the row above the track.
std::optional<int> knob_seen(const NativePicture& picture) {
  const BarGeometry g = bar_geometry(picture.width, picture.height);
  const int y = g.track.y - g.cell_height / 8;
  std::vector<int> white;
  for (int x = g.track.x - 4; x < g.track.x + g.track.w + 4; ++x) {
    if (picture.pixels[static_cast<std::size_t>(y) * picture.width + x] == 15) white.push_back(x);
  }
  if (white.empty() || white.back() - white.front() + 1 != static_cast<int>(white.size())) {
    return {};
  }
  return (white.front() + white.back()) / 2;
}

// Where the bar's text says the demo stands.
std::string position_seen(const NativePicture& picture) {
  const BarGeometry g = bar_geometry(picture.width, picture.height);
  return screen_row(picture.view(), g.text_y / g.cell_height + 1);
}

// A click or a drag's step to `along` the bar, as the program takes it: the window point in
// the middle of the track's column there, and the moment that point stands for in the run.
struct BarTarget {
  int x = 0, y = 0;
  std::int64_t moment = 0;
};

BarTarget target_along(double along, bool large, const RecordedRun& run) {
  const int width = large ? 640 : 320, height = large ? 480 : 200;
  const BarGeometry g = bar_geometry(width, height);
  const int column = g.track.x + static_cast<int>(along * g.track.w);
  BarTarget target;
  target.x = (2 * column + 1) * kPicture.w / (2 * width);
  target.y = (2 * (g.track.y + g.track.h / 2) + 1) * kPicture.h / (2 * height);
  const PictureLayout layout{.picture = kPicture};
  const PicturePoint at = picture_point(layout, width, height, target.x, target.y);
  EXPECT_EQ(static_cast<int>(at.x), column);
  const BarPoint point = bar_point(g, at);
  EXPECT_TRUE(point.on_bar);
  target.moment = moment_along(point.along, run.timeline.length);
  return target;
}

class WindowBar : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { s_display = new VirtualDisplay(1280, 1024); }
  static void TearDownTestSuite() {
    delete s_display;
    s_display = nullptr;
  }

  // Starts the program in its default window, its sound into audio.raw with `audio` "disk".
  std::unique_ptr<Program> start(const std::string& audio) {
    m_folder = scratch_folder(std::string("window-bar-") +
                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    auto program = std::make_unique<Program>(
        std::vector<std::string>{},
        std::map<std::string, std::string>{{"DISPLAY", s_display->name()},
                                           {"SDL_AUDIODRIVER", audio},
                                           {"SDL_DISKAUDIOFILE", m_folder + "/audio.raw"}},
        m_folder + "/stderr.txt");
    return program;
  }

  // The program's window, once its first frame is on view; then the recorder's run from the
  // time of day the program says its demo started at.
  unsigned long wait_for_window(Program& program) {
    const auto window = testing::wait_for_window(*s_display, program, kStartTimeout);
    if (!window) throw std::runtime_error("no window appeared");
    const std::optional<std::int64_t> start_time_of_day = program.start_time_of_day();
    if (!start_time_of_day) throw std::runtime_error("no time of day at start");
    m_run = record_run(*start_time_of_day);
    return *window;
  }

  void wait_for_title(unsigned long window) {
    ASSERT_TRUE(poll_for(kSceneTimeout, [&]() -> std::optional<bool> {
      const auto picture = native_picture(*s_display, window, false);
      if (!picture || picture->pixels[0] < 1 || picture->pixels[0] > 9) return {};
      return true;
    })) << "no title";
  }

  // Moves the pointer over the picture until the bar shows: the window takes the first
  // motion after the pointer enters it for no move of the mouse.
  void show_bar(unsigned long window, bool large) {
    s_display->move_pointer(window, 600, 300);
    s_display->move_pointer(window, 640, 320);
    ASSERT_TRUE(poll_for(kSceneTimeout, [&]() -> std::optional<bool> {
      const auto picture = native_picture(*s_display, window, large);
      if (!picture || !knob_seen(*picture)) return {};
      if (position_seen(*picture).find(" / 1:10  ") == std::string::npos) return {};
      return true;
    })) << "no bar";
  }

  // The window holds, with the bar over it, the recorder's frame at the moment of `target`,
  // its knob and its position at that frame's start. Returns the frame's index once the window
  // shows it. `nudge`: while it does not, the pointer moves to and fro within the target's
  // column, so that the bar stays up on a slow machine; `last_move` is when it last moved.
  std::optional<std::size_t> wait_for_moment(
      unsigned long window, const BarTarget& target, bool nudge = false,
      std::chrono::steady_clock::time_point* last_move = nullptr) {
    const std::size_t frame = m_run.frame_at(target.moment);
    const bool large = m_run.large.at(frame);
    const std::int64_t frame_start = (frame * kTimerHz + 59) / 60;
    int nudges = 0;
    const auto shown = poll_for(kSceneTimeout, [&]() -> std::optional<bool> {
      const auto picture = native_picture(*s_display, window, large);
      if (!picture) return {};
      const BarGeometry g = bar_geometry(picture->width, picture->height);
      const std::size_t above =
          hash_of(picture->pixels.data(), static_cast<std::size_t>(g.top) * picture->width);
      const auto knob = knob_seen(*picture);
      const std::string position = position_seen(*picture);
      const int knob_wanted = knob_column(g, frame_start, m_run.timeline.length);
      const std::string position_wanted = position_text(frame_start, m_run.timeline);
      if (m_run.above_bar.at(frame) == above && knob == knob_wanted &&
          position.find(position_wanted) != std::string::npos) {
        return true;
      }
      const auto seen = std::find(m_run.above_bar.begin(), m_run.above_bar.end(), above);
      m_seen = "frame " +
               (seen == m_run.above_bar.end() ? std::string("none")
                                              : std::to_string(seen - m_run.above_bar.begin())) +
               " for " + std::to_string(frame) + ", knob " +
               (knob ? std::to_string(*knob) : "none") + " for " + std::to_string(knob_wanted) +
               ", \"" + position + "\" for \"" + position_wanted + "\"";
      if (nudge) {
        s_display->move_pointer(window, target.x - (++nudges % 2), target.y);
        if (last_move != nullptr) *last_move = std::chrono::steady_clock::now();
      }
      return {};
    });
    if (!shown) return {};
    return frame;
  }

  const RecordedRun& run() const { return m_run; }
  std::string audio_path() const { return m_folder + "/audio.raw"; }

  static VirtualDisplay* s_display;
  std::string m_folder;
  RecordedRun m_run;
  std::string m_seen;  // what the window showed last, against what the run has there
};

VirtualDisplay* WindowBar::s_display = nullptr;

TEST_F(WindowBar, ClicksGoToTheirMomentsAndTheBarHidesThreeSecondsAfterTheLastMove) {
  auto program = start("dummy");
  const unsigned long window = wait_for_window(*program);
  wait_for_title(window);
  // Paused, each moment's frame stays on view, and the seeks keep the pause.
  s_display->press(window, {"Pause"});
  show_bar(window, false);

  // Into each part, forward and back, the mode changing under the pointer and back.
  bool large = false;
  std::size_t frame = 0;
  auto last_move = std::chrono::steady_clock::now();
  for (const double along : {0.45, 0.88, 0.2, 0.62, 0.07}) {
    SCOPED_TRACE(along);
    const BarTarget target = target_along(along, large, m_run);
    last_move = std::chrono::steady_clock::now();
    s_display->click(window, target.x, target.y);
    const auto shown = wait_for_moment(window, target, true, &last_move);
    ASSERT_TRUE(shown) << "the window never held the recorder's frame of the moment clicked: "
                       << m_seen;
    frame = *shown;
    large = run().large[frame];
  }
  EXPECT_EQ(run().timeline.part_at(static_cast<std::int64_t>(frame) * kTimerHz / 60), Part::Title);

  // Left alone, the bar goes, no sooner than 3 s after the last move, and the recorder's whole
  // frame is on view, still held.
  const auto hidden = poll_for(kSceneTimeout, [&]() -> std::optional<bool> {
    const auto picture = native_picture(*s_display, window, large);
    if (!picture || hash_of(picture->pixels.data(), picture->pixels.size()) != run().whole[frame]) {
      return {};
    }
    return true;
  });
  ASSERT_TRUE(hidden) << "the bar never went";
  EXPECT_GE(std::chrono::steady_clock::now() - last_move, kBarShown + kBarFade);
  s_display->close(window);
  EXPECT_EQ(program->wait_for_exit(kStartTimeout), 0);
}

std::vector<std::int16_t> read_samples(const std::string& path) {
  const std::string bytes = read_file(path);
  std::vector<std::int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  return samples;
}

// The last sample above a small level, and one past it.
std::size_t sounding_end(const std::vector<std::int16_t>& samples) {
  const auto last = std::find_if(samples.rbegin(), samples.rend(),
                                 [](std::int16_t s) { return std::abs(s) > 64; });
  return static_cast<std::size_t>(samples.rend() - last);
}

TEST_F(WindowBar, ADragShowsEveryPartGoByAndPlaysOnFromWhereItIsLetGoWithTheTune) {
  auto program = start("disk");
  const unsigned long window = wait_for_window(*program);
  wait_for_title(window);
  show_bar(window, false);

  // Down in the title, through each part, held at each step's frame, let go in the tune.
  const BarTarget first = target_along(0.03, false, m_run);
  s_display->move_pointer(window, first.x, first.y);
  s_display->press_button(true);
  std::size_t frame = 0;
  bool large = false;
  BarTarget target = first;
  for (const double along : {0.03, 0.25, 0.45, 0.62, 0.885}) {
    SCOPED_TRACE(along);
    target = target_along(along, large, m_run);
    s_display->move_pointer(window, target.x, target.y);
    const auto shown = wait_for_moment(window, target);
    ASSERT_TRUE(shown) << "the picture did not follow the drag: " << m_seen;
    frame = *shown;
    large = run().large[frame];
  }
  ASSERT_EQ(run().timeline.part_at(static_cast<std::int64_t>(frame) * kTimerHz / 60),
            Part::Closing);
  s_display->press_button(false);
  // Let go, it plays on to the program's end.
  ASSERT_EQ(program->wait_for_exit(std::chrono::seconds(120)), 0);

  // The device played the recorder's samples from the frame's start to the tune's end: the
  // last stretch that begins so is where the release went on from, and from there the tune
  // lasts as long as the recorder's, on the device's clock, to within a couple of music ticks.
  const std::vector<std::int16_t> played = read_samples(audio_path());
  const std::int64_t frame_start = (static_cast<std::int64_t>(frame) * kTimerHz + 59) / 60;
  const auto from = static_cast<std::size_t>(sample_at(frame_start, 48000) - kToneSynthDelay);
  constexpr std::size_t kStretch = 8000;
  const std::vector<std::int16_t> recorded =
      render_tone_changes(m_run.tune, m_run.timeline.length, ToneSettings{});
  ASSERT_GT(recorded.size(), from + kStretch);
  const auto begin = recorded.begin() + static_cast<std::ptrdiff_t>(from);
  const auto found = std::find_end(played.begin(), played.end(), begin, begin + kStretch);
  ASSERT_NE(found, played.end()) << "no stretch of the recorder's tune from the moment let go";
  const auto went_on = static_cast<std::size_t>(found - played.begin());
  EXPECT_NEAR(static_cast<double>(sounding_end(played) - went_on),
              static_cast<double>(sounding_end(recorded) - from), 200);
}

}  // namespace
}  // namespace kelmori::testing

// SPDX-License-Identifier: MIT
// The player's controls in the window under an Xvfb of the test's own: frame step and the
// screenshot against the recorder's picture, the speed's length of a run, the loop. Every wait
// has a generous deadline and nothing is asserted about how fast the machine is.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>

#include "command_line.h"
#include "recorded_picture.h"
#include "screen_text.h"
#include "screenshot_names.h"
#include "window_harness.h"

namespace kelmori::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr auto kStartTimeout = 30s;
constexpr auto kSceneTimeout = 60s;

class WindowControls : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { s_display = new VirtualDisplay(1280, 1024); }
  static void TearDownTestSuite() {
    delete s_display;
    s_display = nullptr;
  }
  std::unique_ptr<Program> start(std::vector<std::string> arguments) {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    m_folder = scratch_folder(name);
    return std::make_unique<Program>(
        arguments,
        std::map<std::string, std::string>{{"DISPLAY", s_display->name()},
                                           {"SDL_AUDIODRIVER", "dummy"}},
        m_folder + "/stderr.txt");
  }
  unsigned long wait_for_window(Program& program) {
    const auto window = testing::wait_for_window(*s_display, program, kStartTimeout);
    if (!window) throw std::runtime_error("no window appeared");
    return *window;
  }
  // Waits for the `count`th screenshot and gives its name.
  std::string wait_for_shot(const std::string& folder, std::size_t count) {
    const auto names = poll_for(kSceneTimeout, [&]() -> std::optional<std::vector<std::string>> {
      std::vector<std::string> names = shots_in(folder);
      if (names.size() < count) return {};
      return names;
    });
    if (!names) return "";
    EXPECT_EQ(names->size(), count);
    for (const std::string& name : *names) {
      if (std::find(m_seen.begin(), m_seen.end(), name) == m_seen.end()) {
        m_seen.push_back(name);
        return name;
      }
    }
    return "";
  }
  // What `kelmori --record F.png --at T` writes for a run from the program's time of day.
  std::string recorded_at(const std::string& seconds) {
    const std::optional<std::int64_t> start = m_program->start_time_of_day();
    if (!start) {
      ADD_FAILURE() << "the program did not say its time of day";
      return "";
    }
    return recorded_picture(seconds, *start, m_folder + "/recorded.png");
  }
  Program* m_program = nullptr;

  static VirtualDisplay* s_display;
  std::string m_folder;
  std::vector<std::string> m_seen;
};
VirtualDisplay* WindowControls::s_display = nullptr;

// The moment in a screenshot's name ("kelmori-47.350.png"), as text.
std::string moment_of(const std::string& name) {
  std::smatch match;
  static const std::regex pattern(R"(kelmori-(\d+\.\d{3})\.png)");
  if (!std::regex_match(name, match, pattern)) return "";
  return match[1];
}
std::int64_t frame_of(const std::string& seconds) {
  return std::llround(std::stod(seconds) * 1193180) * 60 / 1193180;
}

TEST_F(WindowControls, FrameStepsAndScreenshotsAreTheRecordersFrames) {
  const std::string shots = scratch_folder("window-shots");
  auto program = start({"--from", "47", "--screenshot-dir", shots, "--window", "1280x960"});
  m_program = program.get();
  const unsigned long window = wait_for_window(*program);
  // The first step pauses the demo, as the position line says; the rest step on from there.
  s_display->press(window, {"period"});
  EXPECT_TRUE(poll_for(kSceneTimeout, [&]() -> std::optional<bool> {
    const auto shot = s_display->grab(window);
    if (!shot || shot->width != 1280 || shot->height != 960) return {};
    const NativePicture picture = read_native(*shot, {0, 0, 1280, 960}, 320, 200);
    for (const std::string& row : screen_text(picture.view())) {
      if (row.find("cube  paused") != std::string::npos) return true;
    }
    return {};
  })) << "no position line saying paused";
  for (const char* key : {"period", "period", "s"}) s_display->press(window, {key});
  const std::string first = wait_for_shot(shots, 1);
  ASSERT_FALSE(moment_of(first).empty()) << first;
  EXPECT_EQ(read_file(shots + "/" + first), recorded_at(moment_of(first)));
  EXPECT_GE(frame_of(moment_of(first)), 47 * 60 + 3);

  for (const char* key : {"comma", "comma", "s"}) s_display->press(window, {key});
  const std::string second = wait_for_shot(shots, 2);
  ASSERT_FALSE(moment_of(second).empty()) << second;
  EXPECT_EQ(frame_of(moment_of(second)), frame_of(moment_of(first)) - 2);
  EXPECT_EQ(read_file(shots + "/" + second), recorded_at(moment_of(second)));

  // The same frame again: a name of its own beside the first.
  s_display->press(window, {"s"});
  const std::string again = wait_for_shot(shots, 3);
  EXPECT_EQ(again, "kelmori-" + moment_of(second) + "-2.png");
  EXPECT_EQ(read_file(shots + "/" + again), read_file(shots + "/" + second));

  EXPECT_TRUE(program->running());
  s_display->close(window);
  EXPECT_EQ(program->wait_for_exit(kStartTimeout), 0);
  // Where each went, one line on stderr.
  const std::string said = read_file(m_folder + "/stderr.txt");
  for (const std::string& name : {first, second, again}) {
    EXPECT_NE(said.find("screenshot saved as " + shots + "/" + name), std::string::npos) << said;
  }
  fs::remove_all(shots);
}

TEST_F(WindowControls, AScreenshotIntoAFolderThatCannotBeWrittenLeavesTheDemoPlaying) {
  auto program = start({"--from", "20", "--screenshot-dir", "/proc/kelmori-nowhere"});
  const unsigned long window = wait_for_window(*program);
  s_display->press(window, {"s"});
  // Said on stderr, with the folder; the position line says why in a few words.
  EXPECT_TRUE(poll_for(kSceneTimeout, [&]() -> std::optional<bool> {
    if (read_file(m_folder + "/stderr.txt").find("no screenshot: cannot write /proc/") ==
        std::string::npos) {
      return {};
    }
    return true;
  })) << read_file(m_folder + "/stderr.txt");
  EXPECT_TRUE(program->running());
  s_display->close(window);
  EXPECT_EQ(program->wait_for_exit(kStartTimeout), 0);
}

// At half speed the last 13 s of the run take about 26 s; with --loop the end starts the run
// again, the title's colours on view.
TEST_F(WindowControls, HalfSpeedDoublesTheRunsLengthAndLoopStartsItAgain) {
  const auto started = std::chrono::steady_clock::now();
  auto slow = start({"--speed", "0.5", "--from", "57", "--mute"});
  const std::optional<int> ended = slow->wait_for_exit(120s);
  ASSERT_EQ(ended, 0);
  const double took =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  EXPECT_GT(took, 22.0) << "the tune at half tempo lasts twice as long";

  auto looping = start({"--loop", "--from", "66", "--mute"});
  const unsigned long window = wait_for_window(*looping);
  // The title's background is a colour of the palette's first ten; the closing screen is black.
  EXPECT_TRUE(poll_for(kSceneTimeout, [&]() -> std::optional<bool> {
    const auto shot = s_display->grab(window);
    if (!shot) return {};
    const auto rect = picture_rect(*shot);
    if (!rect) return {};
    const NativePicture picture = read_native(*shot, *rect, 320, 200);
    if (picture.pixels[0] < 1 || picture.pixels[0] > 9) return {};
    return true;
  })) << "no title after the end";
  EXPECT_TRUE(looping->running());
  s_display->close(window);
  EXPECT_EQ(looping->wait_for_exit(kStartTimeout), 0);
}

}  // namespace
}  // namespace kelmori::testing

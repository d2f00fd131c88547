// SPDX-License-Identifier: MIT
// The player's controls in the terminal, in a tmux pane: frame step and the screenshot (the
// same file as the window's), the speed on the bottom line, the lines said on stderr once the
// terminal is given back.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "command_line.h"
#include "recorded_picture.h"
#include "screenshot_names.h"
#include "terminal_pane.h"

namespace kelmori::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string moment_of(const std::string& name) {
  std::smatch match;
  static const std::regex pattern(R"(kelmori-(\d+\.\d{3})\.png)");
  return std::regex_match(name, match, pattern) ? match[1].str() : "";
}

// The time of day the program says it started at, with its first frame, in system ticks.
std::optional<std::int64_t> start_time_of_day(const std::string& said) {
  static const std::regex line(
      R"(first frame on view at [\d.]+ \(time of day at start: (\d+) ticks\))");
  std::smatch match;
  if (!std::regex_search(said, match, line)) return std::nullopt;
  return std::stoll(match[1]);
}

std::int64_t frame_of(const std::string& seconds) {
  return std::llround(std::stod(seconds) * 1193180) * 60 / 1193180;
}

TEST(TerminalControls, FrameStepScreenshotAndSpeedAsInTheWindow) {
  const fs::path shots = scratch_path("terminal-shots");
  fs::create_directories(shots);
  TerminalPane pane("--terminal --mute --from 47 --screenshot-dir " + shots.string(), 100, 40,
                    {{"KELMORI_FIRST_FRAME_LOG", "1"}});
  // The picture, once the demo plays.
  ASSERT_TRUE(pane.wait_for([](const PaneScreen& screen) {
    int drawn = 0;
    for (int y = 0; y < screen.rows; ++y)
      drawn += screen.text(y).find_first_not_of(' ') != std::string::npos;
    return drawn > screen.rows / 2;
  })) << pane.last_screen();
  pane.send_keys(". . . s");
  std::vector<std::string> names;
  ASSERT_TRUE(pane.wait_for([&](const PaneScreen&) {
    names = shots_in(shots);
    return names.size() == 1;
  })) << pane.last_screen();
  const std::string first = names[0];
  ASSERT_FALSE(moment_of(first).empty()) << first;

  pane.send_keys(", , s");
  ASSERT_TRUE(pane.wait_for([&](const PaneScreen&) {
    names = shots_in(shots);
    return names.size() == 2;
  })) << pane.last_screen();
  const std::string second = names[0] == first ? names[1] : names[0];
  EXPECT_EQ(frame_of(moment_of(second)), frame_of(moment_of(first)) - 2);

  // Each the bytes the recorder writes for its moment, in a run from the program's time of
  // day (which it says with its first frame).
  const std::optional<std::int64_t> start = start_time_of_day(pane.stderr_text());
  ASSERT_TRUE(start) << pane.stderr_text();
  for (const std::string& name : {first, second}) {
    EXPECT_EQ(read_file(shots / name),
              recorded_picture(moment_of(name), *start, (shots / "recorded.png").string()))
        << name;
  }

  // A slower speed is said on the bottom line, and paused.
  pane.send_keys("[");
  EXPECT_TRUE(pane.wait_for([](const PaneScreen& screen) {
    const std::string line = screen.utf8(screen.rows - 1);
    return line.find("\u00D70.75") != std::string::npos && line.find("paused") != std::string::npos;
  })) << pane.last_screen();

  pane.send_keys("'C-\\'");
  EXPECT_EQ(pane.wait_for_exit(), 0);
  // Where they went, once the terminal is the shell's again.
  const std::string said = pane.stderr_text();
  for (const std::string& name : {first, second}) {
    EXPECT_NE(said.find("screenshot saved as " + (shots / name).string()), std::string::npos)
        << said;
  }
  fs::remove_all(shots);
}

}  // namespace
}  // namespace kelmori::testing

// SPDX-License-Identifier: MIT
// The program where no window can be opened, standard output not a terminal: one line that says
// why, naming the display it could not open, and exit status 1.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

#include "command_line.h"

namespace {

struct Result {
  int status;
  std::string output;
};

// The program run under `env`, with no display but for what `assignments` set.
Result run_with(const std::string& assignments) {
  const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER " +
                              assignments + " " KELMORI_BINARY " --mute </dev/null 2>&1";
  const kelmori::testing::CommandResult run = kelmori::testing::run_shell(command);
  return {run.exit_code, run.output};
}

// An X display number no server here listens on.
std::string unused_display() {
  for (int n = 990; n < 1100; ++n) {
    if (!std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n)) &&
        !std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock")) {
      return ":" + std::to_string(n);
    }
  }
  return ":1099";
}

TEST(WindowNoDisplay, SaysWhichDisplayCouldNotBeOpenedAndEndsWithOne) {
  const std::string display = unused_display();
  struct Case {
    std::string assignments;
    std::string reason;
  };
  const Case cases[] = {
      {"DISPLAY=" + display, "the display " + display + " could not be opened"},
      {"XDG_RUNTIME_DIR=/nonexistent WAYLAND_DISPLAY=kelmori-none",
       "the Wayland display kelmori-none could not be opened"},
      {"", "no display: neither DISPLAY nor WAYLAND_DISPLAY is set"},
      {"SDL_VIDEODRIVER=offscreen", "SDL_VIDEODRIVER=offscreen shows no window"},
  };
  for (const Case& c : cases) {
    const Result result = run_with(c.assignments);
    EXPECT_EQ(result.status, 1) << c.assignments;
    EXPECT_EQ(result.output, "kelmori: cannot open a window (" + c.reason +
                                 "); to render the demo on this machine, use --record DIR\n")
        << c.assignments;
  }
}

}  // namespace

// SPDX-License-Identifier: MIT
// A recording asked to stop by a signal (Ctrl+C, a termination request, a hang-up), whatever
// it writes: it ends by that signal, as a shell sees it, the recording it would have replaced
// is left as it was, and nothing of its own is left beside it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "command_line.h"

namespace kelmori::testing {
namespace {

namespace fs = std::filesystem;

// Every file under a folder, by its path there, with its content.
std::map<std::string, std::string> contents_under(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    files[fs::relative(entry.path(), folder).string()] =
        entry.is_directory() ? "(a folder)" : read_file(entry.path());
  }
  return files;
}

struct Output {
  std::string name;
  std::string target;
  std::vector<std::string> options;  // that make the run last a while
};

void PrintTo(const Output& output, std::ostream* out) {
  *out << output.name;
}

class InterruptedRecording : public ::testing::TestWithParam<Output> {};

TEST_P(InterruptedRecording, EndsByTheSignalAndLeavesTheOldRecordingAsItWas) {
  const Output& output = GetParam();
  const fs::path folder = scratch_folder("interrupted-" + output.name);
  const fs::path target = folder / output.target;
  // What the recording would replace: a folder's short recording, or a file's old content.
  const auto make_old = [&] {
    fs::remove_all(target);
    if (output.target.find('.') == std::string::npos) {
      return run_kelmori("--record " + target.string() + " --to 0.1 --fps 10 -q").exit_code == 0;
    }
    std::ofstream(target) << "the old recording";
    return true;
  };
  ASSERT_TRUE(make_old());
  const std::map<std::string, std::string> before = contents_under(folder);
  std::vector<std::string> arguments = {"--record", target.string(), "--quiet"};
  arguments.insert(arguments.end(), output.options.begin(), output.options.end());
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    // A picture takes a few tenths of a second: on a busy machine it may be done before the
    // signal is sent, and is then asked for again (a whole run takes seconds).
    int status = 0;
    for (int attempt = 0; attempt < 5; ++attempt) {
      const pid_t pid = start_kelmori(arguments);
      ASSERT_GT(pid, 0);
      // The temporary file or folder beside the target: the run is under way, its signals
      // taken.
      ASSERT_TRUE(appears_within_a_minute(folder, "." + output.target + ".part-"))
          << "no temporary file appeared";
      kill(pid, signal);
      ASSERT_TRUE(ends_within(pid, std::chrono::seconds(60), status))
          << "the recording went on after the signal";
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) break;
      ASSERT_TRUE(make_old());
    }
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
    EXPECT_EQ(contents_under(folder), before);
  }
  fs::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(
    EveryOutput, InterruptedRecording,
    ::testing::Values(Output{"folder", "frames", {"--fps", "1000"}},
                      Output{"png", "picture.png", {"--at", "65", "--fps", "1000"}},
                      Output{"mp4", "demo.mp4", {}}, Output{"mkv", "demo.mkv", {}},
                      Output{"webm", "demo.webm", {}}, Output{"avi", "demo.avi", {}},
                      Output{"gif", "demo.gif", {}}),
    [](const ::testing::TestParamInfo<Output>& info) { return info.param.name; });

}  // namespace
}  // namespace kelmori::testing

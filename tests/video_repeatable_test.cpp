// SPDX-License-Identifier: MIT
// Every kind of video file, recorded twice from the same command, is the same bytes: nothing
// random, no clock and no thread timing gets into a recording.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "command_line.h"

namespace kelmori::testing {
namespace {

namespace fs = std::filesystem;

class RepeatedRecording : public ::testing::TestWithParam<const char*> {};

TEST_P(RepeatedRecording, IsTheSameBytes) {
  // "mp4" or, with a look, "mp4_crt".
  const std::string param = GetParam();
  const std::string extension = param.substr(0, param.find('_'));
  std::vector<std::string> look;
  if (param.find('_') != std::string::npos) look = {"--look", param.substr(param.find('_') + 1)};
  std::string bytes[2];
  for (int run = 0; run < 2; ++run) {
    const fs::path video = scratch_path("repeat-" + std::to_string(run) + "." + extension);
    // The cube and the closing screen's start: both display modes and the tune.
    std::vector<std::string> arguments = {"--record", video.string(), "--from", "54.5",
                                          "--to",     "56.5",         "--quiet"};
    arguments.insert(arguments.end(), look.begin(), look.end());
    const SeparateStreams recorded = run_kelmori_apart(arguments, std::chrono::seconds(120));
    ASSERT_EQ(recorded.exit_code, 0) << recorded.err;
    bytes[run] = read_file(video);
    fs::remove(video);
  }
  ASSERT_FALSE(bytes[0].empty());
  ASSERT_EQ(bytes[0].size(), bytes[1].size());
  std::size_t differing = 0, first = bytes[0].size();
  for (std::size_t i = 0; i < bytes[0].size(); ++i) {
    if (bytes[0][i] == bytes[1][i]) continue;
    ++differing;
    first = std::min(first, i);
  }
  EXPECT_EQ(differing, 0u) << "bytes differ, the first at offset " << first;
}

INSTANTIATE_TEST_SUITE_P(EveryContainer, RepeatedRecording,
                         ::testing::Values("mp4", "mkv", "webm", "avi", "gif", "mp4_crt",
                                           "webm_green", "gif_amber"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace kelmori::testing

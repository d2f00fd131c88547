// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include "command_line.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

using Result = kelmori::testing::CommandResult;
using kelmori::testing::read_file;
using kelmori::testing::run_kelmori;
using kelmori::testing::scratch_path;

TEST(CommandLine, HelpAndVersionExitZero) {
  const Result help = run_kelmori("--help");
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.output.find("--record"), std::string::npos);
  const Result version = run_kelmori("--version");
  EXPECT_EQ(version.exit_code, 0);
  // Searching backwards from position 0 can match only at the very start, so this checks the
  // prefix, not just that the word occurs somewhere.
  EXPECT_EQ(version.output.rfind("kelmori ", 0), 0u);
}

TEST(Recorder, AFolderNameWithADotIsAFolderWhereItSaysSo) {
  // "out.d/" with its slash, and "old.d" that is a folder already; a short run each.
  const fs::path named = scratch_path("cli-named.d");
  const fs::path existing = scratch_path("cli-old.d");
  fs::create_directory(existing);
  for (const std::string& target : {named.string() + "/", existing.string()}) {
    const Result result = run_kelmori("--record " + target + " --fps 10 --keys 0.5:break");
    EXPECT_EQ(result.exit_code, 0) << result.output;
    EXPECT_TRUE(fs::exists(fs::path(target) / "frame-000014.png")) << target;
    EXPECT_TRUE(fs::exists(fs::path(target) / "audio.wav")) << target;
  }
  fs::remove_all(named);
  fs::remove_all(existing);
}

TEST(Recorder, ToEndsTheRecordingWithTheFrameWhoseSlotHoldsThatMoment) {
  // At 10 frames a second 1.05 s lies in the slot of frame 10: eleven frames, and the sound
  // to their end, 1.1 s (44 bytes of header, then 16-bit samples at 48 kHz).
  const fs::path out = scratch_path("cli-to");
  const Result result = run_kelmori("--record " + out.string() + " --fps 10 --to 1.05 -q");
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_TRUE(fs::exists(out / "frame-000010.png"));
  EXPECT_FALSE(fs::exists(out / "frame-000011.png"));
  EXPECT_EQ(fs::file_size(out / "audio.wav"), 44u + 2 * 52800);
  fs::remove_all(out);
}

TEST(Recorder, TheSameCommandTwiceGivesTheSameFilesByteForByte) {
  // A short run: the break key at 0.5 s, the prompt answered a second later.
  const fs::path first = scratch_path("cli-first");
  const fs::path second = scratch_path("cli-second");
  for (const fs::path& out : {first, second}) {
    const Result result = run_kelmori("--record " + out.string() + " --fps 30 --keys 0.5:break");
    ASSERT_EQ(result.exit_code, 0) << result.output;
  }
  int frames = 0;
  for (const auto& entry : fs::directory_iterator(first)) {
    const fs::path twin = second / entry.path().filename();
    ASSERT_TRUE(fs::exists(twin)) << twin;
    EXPECT_EQ(read_file(entry.path()), read_file(twin)) << entry.path().filename();
    frames += entry.path().extension() == ".png";
  }
  EXPECT_EQ(frames, 45);  // 1.5 s at 30 frames a second
  EXPECT_TRUE(fs::exists(first / "frame-000044.png"));
  fs::remove_all(first);
  fs::remove_all(second);
}

}  // namespace

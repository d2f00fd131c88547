// SPDX-License-Identifier: MIT
// Recording to one file from the command line: targets that cannot be written,
// an interrupted run, the picture of one moment, and what the run reports on stderr.
#include <gtest/gtest.h>

#include <png.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include "command_line.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

using Result = kelmori::testing::CommandResult;
using kelmori::testing::read_file;
using kelmori::testing::run_kelmori;
using kelmori::testing::scratch_folder;

// An empty folder of the test's own.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

long lines(const std::string& text) {
  return std::count(text.begin(), text.end(), '\n');
}

// The video encoder comes from kelmori-video.so beside the program or in the install's
// library folder, and from nowhere else: a copy of the program on its own, run from a folder
// that holds the real module and with the library path pointing there, finds none.
TEST(VideoModule, MissingOrBrokenIsAClearErrorWithExitOneAndWritesNothing) {
  const fs::path out = scratch_folder("video-cli-module");
  const fs::path program = out / "bin" / "kelmori";
  const fs::path decoy = out / "decoy";
  fs::create_directories(program.parent_path());
  fs::create_directories(decoy);
  fs::copy_file(KELMORI_BINARY, program);
  fs::copy_file(fs::path(KELMORI_BINARY).parent_path() / "kelmori-video.so",
                decoy / "kelmori-video.so");
  const struct {
    std::string beside;  // what lies next to the program under the module's name
    std::string reason;
  } cases[] = {
      {"", "video recording needs kelmori-video.so, which is neither next to the program nor in " +
               (program.parent_path() / KELMORI_VIDEO_MODULE_DIR).lexically_normal().string() +
               " (on Debian, the package kelmori-video adds it)"},
      {"not a library", "cannot load " + (program.parent_path() / "kelmori-video.so").string()},
  };
  for (const auto& c : cases) {
    if (!c.beside.empty()) std::ofstream(program.parent_path() / "kelmori-video.so") << c.beside;
    const std::string command = "cd " + decoy.string() + " && LD_LIBRARY_PATH=" + decoy.string() +
                                " " + program.string() + " --record " +
                                (out / "demo.mp4").string() + " 2>&1";
    const auto [exit_code, output] = kelmori::testing::run_shell(command);
    EXPECT_EQ(exit_code, 1) << output;
    EXPECT_EQ(lines(output), 1) << output;
    EXPECT_NE(output.find(c.reason), std::string::npos) << output;
    EXPECT_EQ(names_in(out), (std::vector<std::string>{"bin", "decoy"})) << c.reason;
  }
  fs::remove_all(out);
}

TEST(VideoTargets, AMomentPastTheRunIsRefusedAndKeepsTheFileThatWasThere) {
  // The run ends at about 70 s, long before the moment asked for: refused before it runs.
  const fs::path out = scratch_folder("video-cli-kept");
  std::ofstream(out / "moment.png") << "the old picture";
  const Result result = run_kelmori("--record " + (out / "moment.png").string() + " --at 500");
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_EQ(lines(result.output), 1) << result.output;
  EXPECT_NE(result.output.find("the run ends at 69.5356 s"), std::string::npos) << result.output;
  EXPECT_EQ(read_file(out / "moment.png"), "the old picture");
  EXPECT_EQ(names_in(out), (std::vector<std::string>{"moment.png"}));
  fs::remove_all(out);
}

TEST(VideoTargets, WhatAKilledRunLeftIsRemovedByTheNextIntoTheSameFile) {
  const fs::path out = scratch_folder("video-cli-killed");
  const fs::path target = out / "demo.mp4";
  std::ofstream(target) << "the old video";
  const pid_t pid = kelmori::testing::start_kelmori({"--record", target.string(), "--quiet"});
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(kelmori::testing::appears_within_a_minute(out, ".demo.mp4.part-"));
  kill(pid, SIGKILL);
  int status = 0;
  ASSERT_TRUE(kelmori::testing::ends_within(pid, std::chrono::seconds(60), status));
  const std::string left = ".demo.mp4.part-" + std::to_string(pid);
  EXPECT_EQ(names_in(out), (std::vector<std::string>{".demo.mp4.lock", left, "demo.mp4"}));
  EXPECT_EQ(read_file(target), "the old video");
  // A recording into another file of the folder leaves it; the next into demo.mp4 removes it.
  ASSERT_EQ(run_kelmori("--record " + (out / "other.gif").string() + " --to 0.1 -q").exit_code, 0);
  EXPECT_EQ(names_in(out),
            (std::vector<std::string>{".demo.mp4.lock", left, "demo.mp4", "other.gif"}));
  ASSERT_EQ(run_kelmori("--record " + target.string() + " --from 69 -q").exit_code, 0);
  EXPECT_EQ(names_in(out), (std::vector<std::string>{"demo.mp4", "other.gif"}));
  fs::remove_all(out);
}

struct PngInfo {
  png_uint_32 width = 0, height = 0, ppu_x = 0, ppu_y = 0;
  int colour_type = -1;
};

PngInfo png_info(const fs::path& path) {
  PngInfo info;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return info;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop header = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_read_info(png, header);
    info.width = png_get_image_width(png, header);
    info.height = png_get_image_height(png, header);
    info.colour_type = png_get_color_type(png, header);
    int unit = 0;
    png_get_pHYs(png, header, &info.ppu_x, &info.ppu_y, &unit);
  }
  png_destroy_read_struct(&png, &header, nullptr);
  std::fclose(file);
  return info;
}

TEST(PictureRecording, IsTheFrameOfItsMomentAtNativeSizeOrSharplyScaled) {
  const fs::path out = scratch_folder("video-cli-picture");
  // The folder recording of a run broken off at 5 s holds the frame of 4.5 s as frame 270.
  ASSERT_EQ(
      run_kelmori("--record " + (out / "frames").string() + " --keys 5:break --quiet").exit_code,
      0);
  const Result native =
      run_kelmori("--record " + (out / "title.png").string() + " --at 4.5 --quiet");
  ASSERT_EQ(native.exit_code, 0) << native.output;
  EXPECT_EQ(native.output, "");
  EXPECT_EQ(read_file(out / "title.png"), read_file(out / "frames" / "frame-000270.png"));
  const PngInfo title = png_info(out / "title.png");
  EXPECT_EQ(title.width, 320u);
  EXPECT_EQ(title.height, 200u);
  EXPECT_EQ(title.colour_type, PNG_COLOR_TYPE_PALETTE);
  EXPECT_EQ(title.ppu_x * 5, title.ppu_y * 6);  // pixels 5 wide to 6 high

  // Scaled, the picture has square pixels at the 4:3 size asked for.
  const Result scaled =
      run_kelmori("--record " + (out / "closing.png").string() + " --at 65 --size 800x600 --quiet");
  ASSERT_EQ(scaled.exit_code, 0) << scaled.output;
  const PngInfo closing = png_info(out / "closing.png");
  EXPECT_EQ(closing.width, 800u);
  EXPECT_EQ(closing.height, 600u);
  EXPECT_EQ(closing.colour_type, PNG_COLOR_TYPE_RGB);
  EXPECT_EQ(closing.ppu_x, closing.ppu_y);
  fs::remove_all(out);
}

TEST(RecordingProgress, OffATerminalIsOneSummaryLineAndNothingWhenQuiet) {
  const fs::path out = scratch_folder("video-cli-progress");
  const Result summary =
      run_kelmori("--record " + (out / "short.mp4").string() + " --size 160x120 --keys 1:break");
  ASSERT_EQ(summary.exit_code, 0) << summary.output;
  EXPECT_EQ(lines(summary.output), 1) << summary.output;
  // The break's prompt answered a second after the key: 2 s, 120 frames.
  EXPECT_EQ(summary.output.rfind("kelmori: recorded 120 frames, 2 s of the demo into ", 0), 0u)
      << summary.output;
  EXPECT_NE(summary.output.find("real time"), std::string::npos) << summary.output;
  const Result quiet = run_kelmori("--record " + (out / "short.mkv").string() +
                                   " --size 160x120 --keys 1:break --quiet");
  ASSERT_EQ(quiet.exit_code, 0);
  EXPECT_EQ(quiet.output, "");
  EXPECT_EQ(names_in(out), (std::vector<std::string>{"short.mkv", "short.mp4"}));
  fs::remove_all(out);
}

TEST(RecordingProgress, OnATerminalIsABarRedrawnInPlaceAndNothingWhenQuiet) {
  const fs::path out = scratch_folder("video-cli-progress-terminal");
  const std::vector<std::string> arguments = {
      "--record", (out / "frames").string(), "--fps", "10", "--keys", "3:break"};
  const auto bar = kelmori::testing::run_kelmori_on_a_terminal(arguments, std::chrono::seconds(60));
  ASSERT_FALSE(bar.killed);
  ASSERT_EQ(bar.exit_code, 0) << bar.out;
  // Each drawing goes back to the start of the line and erases what the one before left; only
  // the last ends the line, with the time the run took: 4 s of the demo, the break's prompt
  // answered a second after the key.
  EXPECT_EQ(bar.out.rfind("\r[", 0), 0u) << bar.out;
  EXPECT_EQ(bar.out.find('\n'), bar.out.size() - 1) << bar.out;
  const std::size_t last = bar.out.rfind("\r[", bar.out.size() - 3);
  ASSERT_NE(last, std::string::npos);
  const std::string final_bar = bar.out.substr(last);
  EXPECT_EQ(final_bar.rfind("\r[" + std::string(30, '#') + "] 40 frames, 4 s of the demo", 0), 0u)
      << final_bar;
  EXPECT_NE(final_bar.find(" took 0:"), std::string::npos) << final_bar;
  EXPECT_TRUE(final_bar.ends_with("\033[K\r\n")) << final_bar;

  std::vector<std::string> quiet_arguments = arguments;
  quiet_arguments[1] = (out / "quiet").string();
  quiet_arguments.push_back("--quiet");
  const auto quiet =
      kelmori::testing::run_kelmori_on_a_terminal(quiet_arguments, std::chrono::seconds(60));
  ASSERT_FALSE(quiet.killed);
  EXPECT_EQ(quiet.exit_code, 0);
  EXPECT_EQ(quiet.out, "");
  EXPECT_TRUE(fs::exists(out / "quiet" / "frame-000039.png"));
  fs::remove_all(out);
}

}  // namespace

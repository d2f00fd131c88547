// SPDX-License-Identifier: MIT
// Every size --size takes, in every format that takes one: recorded at that size over both
// display modes, or refused before anything runs with the reason. One row a size, one column
// a format.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "command_line.h"
#include "media_file.h"

namespace kelmori::testing {
namespace {

namespace fs = std::filesystem;

enum Outcome { Records, Refused };

constexpr std::array<const char*, 5> kFormats = {"mp4", "mkv", "webm", "gif", "png"};

struct SizeRow {
  const char* size;
  int width, height;
  std::array<Outcome, kFormats.size()> outcomes;
};

constexpr Outcome R = Records;
constexpr Outcome X = Refused;

const SizeRow kSizes[] = {
    // The smallest: the chroma planes of a video are an eighth of the 640-pixel modes across.
    {"160x120", 160, 120, {R, R, R, R, R}},
    {"168x126", 168, 126, {R, R, R, R, R}},
    {"176x132", 176, 132, {R, R, R, R, R}},
    {"184x138", 184, 138, {R, R, R, R, R}},
    // Not a multiple of 8 across: odd chroma sides in 4:2:0.
    {"164x123", 164, 123, {X, X, X, R, R}},
    {"200x150", 200, 150, {R, R, R, R, R}},
    {"1440x1080", 1440, 1080, {R, R, R, R, R}},
    // The largest H.264 at level 5.2 holds at 60 frames a second, and a step above it.
    {"3424x2568", 3424, 2568, {R, R, R, R, R}},
    {"3432x2574", 3432, 2574, {X, X, R, R, R}},
    {"3840x2880", 3840, 2880, {X, X, R, R, R}},
};

struct Case {
  const SizeRow* row;
  std::size_t format;
};

std::vector<Case> every_case() {
  std::vector<Case> cases;
  for (const SizeRow& row : kSizes) {
    for (std::size_t format = 0; format < kFormats.size(); ++format)
      cases.push_back({&row, format});
  }
  return cases;
}

void PrintTo(const Case& c, std::ostream* out) {
  *out << c.row->size << " " << kFormats[c.format];
}

class RecordingSizes : public ::testing::TestWithParam<Case> {};

// The width and height in a PNG's header.
std::pair<int, int> png_size(const std::string& png) {
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(png[at]); };
  if (png.size() < 24) return {0, 0};
  return {byte(16) << 24 | byte(17) << 16 | byte(18) << 8 | byte(19),
          byte(20) << 24 | byte(21) << 16 | byte(22) << 8 | byte(23)};
}

TEST_P(RecordingSizes, RecordAtTheirSizeOrAreRefusedWithTheReason) {
  const SizeRow& row = *GetParam().row;
  const std::string format = kFormats[GetParam().format];
  const fs::path target = scratch_path(std::string("size-") + row.size + "." + format);
  std::vector<std::string> arguments = {"--record", target.string(), "--size", row.size, "--quiet"};
  // The cube's last frames and the closing screen's first: 320x200 and 640x480 pages.
  const std::vector<std::string> moments =
      format == "png" ? std::vector<std::string>{"--at", "55.2"}
                      : std::vector<std::string>{"--from", "55.1", "--to", "55.2"};
  arguments.insert(arguments.end(), moments.begin(), moments.end());
  const SeparateStreams run = run_kelmori_apart(arguments, std::chrono::seconds(120));
  if (row.outcomes[GetParam().format] == Refused) {
    EXPECT_EQ(run.exit_code, 2) << run.err;
    EXPECT_EQ(run.err.rfind("kelmori: --size " + std::string(row.size), 0), 0u) << run.err;
    EXPECT_FALSE(fs::exists(target));
    return;
  }
  ASSERT_EQ(run.exit_code, 0) << run.err;
  if (format == "png") {
    EXPECT_EQ(png_size(read_file(target)), std::make_pair(row.width, row.height));
  } else {
    const MediaFile media = read_media_file(target);
    ASSERT_TRUE(media.opened);
    EXPECT_EQ(media.width, row.width);
    EXPECT_EQ(media.height, row.height);
    EXPECT_GE(media.frame_times.size(), 2u);  // a GIF leaves out frames that show nothing new
    // x264 picks the lowest level that holds the size and rate: never above 5.2.
    if (media.video_codec == "h264") {
      EXPECT_LE(media.level, 52);
    }
  }
  fs::remove(target);
}

INSTANTIATE_TEST_SUITE_P(EverySizeByEveryFormat, RecordingSizes, ::testing::ValuesIn(every_case()),
                         [](const auto& info) {
                           std::string size = info.param.row->size;
                           return size + "_" + kFormats[info.param.format];
                         });

}  // namespace
}  // namespace kelmori::testing

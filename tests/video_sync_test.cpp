// SPDX-License-Identifier: MIT
// Sound and pictures in step in every container with sound: the tune's onset against a frame,
// as a player sees them through FFmpeg's demuxers and decoders, is where the folder recording
// of the same stretch has it, frame number against sample number.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "command_line.h"
#include "media_file.h"

namespace kelmori::testing {
namespace {

namespace fs = std::filesystem;

// The closing screen's mode comes in at 55.15 s and the tune starts a little after it: the
// stretch holds both, and the cube before.
const std::vector<std::string> kStretch = {"--from", "54", "--to", "58", "--quiet"};
constexpr int kFps = 60;
constexpr int kRate = 48000;
// A quarter of the tune's peak (-12 dBFS): above any pre-echo of a lossy codec, reached within
// a few samples of the onset.
constexpr float kOnsetLevel = 0.06f;

std::vector<std::int16_t> wav_samples(const fs::path& path) {
  const std::string bytes = read_file(path);
  std::vector<std::int16_t> samples((bytes.size() - 44) / 2);
  std::memcpy(samples.data(), bytes.data() + 44, samples.size() * 2);
  return samples;
}

// The folder's own offset, in seconds: the onset's sample time less the time of `frame`.
double folder_offset(int& frame) {
  static const fs::path folder = [] {
    const fs::path path = scratch_path("sync-folder");
    std::vector<std::string> arguments = {"--record", path.string()};
    arguments.insert(arguments.end(), kStretch.begin(), kStretch.end());
    const SeparateStreams run = run_kelmori_apart(arguments, std::chrono::seconds(120));
    EXPECT_EQ(run.exit_code, 0) << run.err;
    return path;
  }();
  // The first frame of the closing screen's 640x480 mode.
  frame = 0;
  for (;; ++frame) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06d.png", frame);
    const std::string png = read_file(folder / name);
    if (png.size() < 24) {
      ADD_FAILURE() << "no 640x480 frame in " << folder;
      return NAN;
    }
    if (static_cast<unsigned char>(png[18]) == 0x02 && static_cast<unsigned char>(png[19]) == 0x80)
      break;
  }
  const std::vector<std::int16_t> sound = wav_samples(folder / "audio.wav");
  for (std::size_t i = 0; i < sound.size(); ++i) {
    if (std::abs(sound[i]) >= kOnsetLevel * 32768) {
      return static_cast<double>(i) / kRate - static_cast<double>(frame) / kFps;
    }
  }
  ADD_FAILURE() << "no tune in the folder's audio.wav";
  return NAN;
}

struct Container {
  const char* extension;
  EditLists edit_lists;
};

void PrintTo(const Container& container, std::ostream* out) {
  *out << container.extension
       << (container.edit_lists == EditLists::Ignored ? " without its edit lists" : "");
}

class VideoSync : public ::testing::TestWithParam<Container> {};

TEST_P(VideoSync, TheTunesOnsetIsWithinAMillisecondOfTheFoldersAgainstTheSameFrame) {
  int frame = 0;
  const double expected = folder_offset(frame);
  const fs::path video = scratch_path(
      std::string(GetParam().edit_lists == EditLists::Ignored ? "sync-unedited." : "sync.") +
      GetParam().extension);
  std::vector<std::string> arguments = {"--record", video.string()};
  arguments.insert(arguments.end(), kStretch.begin(), kStretch.end());
  const SeparateStreams run = run_kelmori_apart(arguments, std::chrono::seconds(120));
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const MediaFile media = read_media_file(video, GetParam().edit_lists);
  ASSERT_TRUE(media.opened);
  // The pictures start at the start (where a player follows the edit lists).
  if (GetParam().edit_lists == EditLists::Followed) {
    EXPECT_EQ(media.frame_times.front(), 0.0);
  }
  ASSERT_GT(media.frame_times.size(), static_cast<std::size_t>(frame));
  const double shown = media.frame_times[static_cast<std::size_t>(frame)];
  const std::optional<std::size_t> onset = media.first_sample_reaching(kOnsetLevel, shown - 0.5);
  ASSERT_TRUE(onset.has_value());
  const double offset = media.sample_time(*onset) - shown;
  EXPECT_NEAR(offset * 1000, expected * 1000, 1.0)
      << "the onset is " << offset * 1000 << " ms after frame " << frame
      << " (the folder: " << expected * 1000 << " ms); the first frame at "
      << media.frame_times.front() * 1000 << " ms, the first sample at "
      << media.sample_time(0) * 1000 << " ms";
  fs::remove(video);
}

INSTANTIATE_TEST_SUITE_P(
    EveryContainerWithSound, VideoSync,
    ::testing::Values(Container{"mp4", EditLists::Followed}, Container{"mp4", EditLists::Ignored},
                      Container{"mkv", EditLists::Followed}, Container{"webm", EditLists::Followed},
                      Container{"avi", EditLists::Followed}),
    [](const auto& info) {
      return std::string(info.param.extension) +
             (info.param.edit_lists == EditLists::Ignored ? "_played_without_its_edit_lists" : "");
    });

}  // namespace
}  // namespace kelmori::testing

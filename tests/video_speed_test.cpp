// SPDX-License-Identifier: MIT
// Videos recorded at a --speed, read back through FFmpeg's demuxers and decoders: the same
// film X times as fast. At 60 fps each picture is the picture of the video at speed 1 at X
// times its moment (each held 1/X times at X < 1, every X-th at X > 1), and the tune is the
// same notes at X times the tempo, in their own pitch.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "command_line.h"
#include "media_file.h"
#include "tone_measure.h"

namespace kelmori::testing {
namespace {

namespace fs = std::filesystem;

// A decoded video: each picture's plane of colour numbers (ZMBV) or of luma (H.264), its
// palette where it has one, each picture's time, and the sound as 16-bit samples.
struct Video {
  std::string video_codec, audio_codec;
  std::vector<std::vector<std::uint8_t>> pictures;
  std::vector<std::vector<std::uint32_t>> palettes;
  std::vector<double> times;
  std::vector<std::int16_t> sound;
};

Video decoded(const fs::path& path) {
  Video video;
  const MediaFile file = read_media_file(path);
  if (!file.opened) {
    ADD_FAILURE() << "cannot open " << path;
    return video;
  }
  video.video_codec = file.video_codec;
  video.audio_codec = file.audio_codec;
  video.times = file.frame_times;
  for (const float sample : file.samples) {
    video.sound.push_back(static_cast<std::int16_t>(std::lround(sample * 32768.0f)));
  }
  MediaReader reader(path);
  reader.decode([&](MediaReader::Stream stream, const AVFrame& frame) {
    if (stream != MediaReader::Stream::Video) return;
    std::vector<std::uint8_t> plane;
    for (int y = 0; y < frame.height; ++y) {
      const std::uint8_t* row = frame.data[0] + static_cast<std::ptrdiff_t>(y) * frame.linesize[0];
      plane.insert(plane.end(), row, row + frame.width);
    }
    video.pictures.push_back(std::move(plane));
    if (frame.format == AV_PIX_FMT_PAL8) {
      const auto* palette = reinterpret_cast<const std::uint32_t*>(frame.data[1]);
      video.palettes.emplace_back(palette, palette + 256);
    }
  });
  return video;
}

// `out` recorded from the cube's last second into the closing screen's first notes, and
// decoded.
Video record(const fs::path& out, const std::vector<std::string>& more) {
  std::vector<std::string> arguments = {"--record", out.string(), "--quiet", "--from",
                                        "54",       "--to",       "59"};
  arguments.insert(arguments.end(), more.begin(), more.end());
  const SeparateStreams run = run_kelmori_apart(arguments, std::chrono::seconds(120));
  EXPECT_EQ(run.exit_code, 0) << run.err;
  return decoded(out);
}

// How far apart two pictures' planes are: the sum of their squared differences.
double distance(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  double sum = 0;
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    const double d = static_cast<double>(a[i]) - b[i];
    sum += d * d;
  }
  return sum;
}

// The middle half of a note, away from its edges, for its pitch.
std::span<const std::int16_t> middle(const std::vector<std::int16_t>& samples,
                                     const SoundRun& run) {
  const std::int64_t quarter = (run.last - run.first) / 4;
  return std::span<const std::int16_t>(samples).subspan(
      static_cast<std::size_t>(run.first + quarter), static_cast<std::size_t>(2 * quarter));
}

TEST(VideoSpeed, HoldsOrSkipsThePicturesOfSpeed1AndPlaysTheTuneAtItsTempo) {
  const fs::path root = scratch_folder("video_speed");
  // The lossless capture, whose pictures are compared exactly, and an H.264 and FLAC video,
  // whose pictures are each nearest the one of speed 1 at its moment.
  const struct {
    const char* extension;
    const char* speed;
    std::int64_t num, den;
    const char* video_codec;
    const char* audio_codec;
  } cases[] = {{".avi", "0.5", 1, 2, "zmbv", "pcm_s16le"}, {".mkv", "2", 2, 1, "h264", "flac"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.speed) + c.extension);
    const std::vector<std::string> size = std::string(c.extension) == ".avi"
                                              ? std::vector<std::string>{}
                                              : std::vector<std::string>{"--size", "640x480"};
    const Video normal = record(root / (std::string("1") + c.extension), size);
    std::vector<std::string> at_speed = size;
    at_speed.insert(at_speed.end(), {"--speed", c.speed});
    const Video video = record(root / (std::string(c.speed) + c.extension), at_speed);
    EXPECT_EQ(video.video_codec, c.video_codec);
    EXPECT_EQ(video.audio_codec, c.audio_codec);

    // 1/X times the frames, one every 1/60 s.
    const auto frames = static_cast<std::int64_t>(video.pictures.size());
    const auto frames_1 = static_cast<std::int64_t>(normal.pictures.size());
    ASSERT_GE(frames_1, 5 * 60 - 1);
    EXPECT_EQ(frames, (frames_1 * c.den + c.num - 1) / c.num);
    ASSERT_EQ(video.times.size(), video.pictures.size());
    for (std::int64_t k = 0; k < frames; ++k) {
      ASSERT_NEAR(video.times[k] - video.times[0], k / 60.0, 1e-3) << "frame " << k;
    }

    // Each picture is speed 1's at X times its moment: exactly, or nearer it than its
    // neighbours wherever they differ from it by more than the encoding does (the two
    // encodings of one picture differ by a mean square of about 1.5 levels of luma; a turn of
    // the cube's by about 130).
    constexpr double kApart = 20;
    std::int64_t told_apart = 0;
    for (std::int64_t k = 0; k < frames; ++k) {
      SCOPED_TRACE("frame " + std::to_string(k));
      const std::int64_t at_1 = std::min(k * c.num / c.den, frames_1 - 1);
      const auto& want = normal.pictures[at_1];
      if (!video.palettes.empty()) {
        ASSERT_EQ(video.pictures[k], want);
        ASSERT_EQ(video.palettes[k], normal.palettes[at_1]);
        continue;
      }
      const double off = distance(video.pictures[k], want);
      for (const std::int64_t other : {at_1 - 1, at_1 + 1}) {
        if (other < 0 || other >= frames_1) continue;
        if (distance(normal.pictures[other], want) <= kApart * static_cast<double>(want.size())) {
          continue;
        }
        ++told_apart;
        EXPECT_LT(off, distance(video.pictures[k], normal.pictures[other])) << "nearer " << other;
      }
    }
    // The cube turns in every frame of its last second: those pictures are told apart.
    if (video.palettes.empty()) {
      EXPECT_GE(told_apart, 50);
    }

    // As long as the pictures; the notes start and last 1/X as long, at their own pitch.
    EXPECT_NEAR(static_cast<double>(video.sound.size()), frames * 48000.0 / 60, 48000.0 / 60);
    const std::vector<SoundRun> notes_1 = sound_runs(normal.sound, 2000, 40);
    const std::vector<SoundRun> notes = sound_runs(video.sound, 2000, 40);
    ASSERT_GE(notes_1.size(), 5u);
    ASSERT_GE(notes.size(), notes_1.size() - 1);
    const double x = static_cast<double>(c.num) / c.den;
    // To a music tick, and the notes' edges last as long at every speed.
    const double tick = 2048.0 / 1193180 * 48000 / x + 40;
    for (std::size_t i = 0; i + 1 < notes_1.size(); ++i) {
      SCOPED_TRACE("note " + std::to_string(i));
      EXPECT_NEAR(static_cast<double>(notes[i].first), notes_1[i].first / x, tick);
      EXPECT_NEAR(static_cast<double>(notes[i].last - notes[i].first),
                  (notes_1[i].last - notes_1[i].first) / x, tick);
      const double f = measured_frequency(middle(normal.sound, notes_1[i]), 48000);
      EXPECT_NEAR(measured_frequency(middle(video.sound, notes[i]), 48000), f, f * 0.005);
    }
  }
  fs::remove_all(root);
}

}  // namespace
}  // namespace kelmori::testing

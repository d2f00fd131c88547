// SPDX-License-Identifier: MIT
// A recorded video, looked at through FFmpeg's own demuxers and decoders: what ffprobe would
// report, a few decoded frames against the pictures the recorder writes for the same moments,
// and the decoded sound against the tone output of the same run.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "command_line.h"
#include "demo/scenes.h"
#include "host/recorders/picture/picture_recorder.h"
#include "host/recorders/video/video_recorder.h"
#include "host/scaling/look.h"
#include "host/virtual_time/virtual_machine.h"
#include "media_file.h"
#include "runtime/runtime.h"
#include "runtime/tone_synth.h"

namespace kelmori {
namespace {

namespace fs = std::filesystem;
using testing::MediaReader;
using testing::scratch_path;

constexpr int kFps = 30;
constexpr int kWidth = 320, kHeight = 240;

Options recording_options() {
  Options options;
  options.fps = kFps;
  options.size = PictureSize{kWidth, kHeight};
  options.quiet = true;
  return options;
}

struct Decoded {
  std::string video_codec, audio_codec;
  int width = 0, height = 0;
  AVPixelFormat pixel_format = AV_PIX_FMT_NONE;
  AVRational frame_rate{0, 1};
  AVRational video_duration{0, 1}, audio_duration{0, 1};  // seconds, from the container
  int sample_rate = 0, channels = 0;
  std::int64_t frames = 0;
  std::map<std::int64_t, std::vector<std::uint8_t>> pictures;  // RGB, by frame number
  std::vector<float> sound;
};

AVRational seconds_of(const AVStream* stream) {
  return av_mul_q(AVRational{static_cast<int>(stream->duration), 1}, stream->time_base);
}

// The whole file decoded; the frames numbered in `wanted` converted to RGB (BT.709, limited
// range, as the file says) by FFmpeg's scaler.
Decoded decode(const fs::path& path, const std::set<std::int64_t>& wanted) {
  Decoded result;
  MediaReader reader(path);
  if (!reader.opened() || reader.sound() == nullptr) {
    ADD_FAILURE() << "cannot open " << path << " with a video and a sound stream";
    return result;
  }
  const AVStream* video_stream = reader.video();
  const AVStream* audio_stream = reader.sound();
  result.video_codec = avcodec_get_name(video_stream->codecpar->codec_id);
  result.audio_codec = avcodec_get_name(audio_stream->codecpar->codec_id);
  result.width = video_stream->codecpar->width;
  result.height = video_stream->codecpar->height;
  result.pixel_format = static_cast<AVPixelFormat>(video_stream->codecpar->format);
  result.frame_rate = video_stream->avg_frame_rate;
  result.video_duration = seconds_of(video_stream);
  result.audio_duration = seconds_of(audio_stream);
  result.sample_rate = audio_stream->codecpar->sample_rate;
  result.channels = audio_stream->codecpar->ch_layout.nb_channels;

  SwsContext* rgb =
      sws_getContext(result.width, result.height, AV_PIX_FMT_YUV420P, result.width, result.height,
                     AV_PIX_FMT_RGB24, SWS_BILINEAR | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT,
                     nullptr, nullptr, nullptr);
  const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
  sws_setColorspaceDetails(rgb, bt709, 0, bt709, 1, 0, 1 << 16, 1 << 16);
  reader.decode([&](MediaReader::Stream stream, const AVFrame& frame) {
    if (stream == MediaReader::Stream::Video) {
      const std::int64_t number = av_rescale_q(frame.best_effort_timestamp, video_stream->time_base,
                                               av_inv_q(result.frame_rate));
      ++result.frames;
      if (wanted.count(number)) {
        std::vector<std::uint8_t>& picture = result.pictures[number];
        picture.resize(static_cast<std::size_t>(result.width) * result.height * 3);
        std::uint8_t* planes[1] = {picture.data()};
        const int strides[1] = {3 * result.width};
        sws_scale(rgb, frame.data, frame.linesize, 0, result.height, planes, strides);
      }
    } else {
      const auto* samples = reinterpret_cast<const float*>(frame.data[0]);
      result.sound.insert(result.sound.end(), samples, samples + frame.nb_samples);
    }
  });
  sws_freeContext(rgb);
  return result;
}

std::vector<std::uint8_t> read_rgb_png(const fs::path& path, int& width, int& height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return {};
  width = static_cast<int>(image.width);
  height = static_cast<int>(image.height);
  return rgb;
}

// The sound of the same run as the recording, as the folder recording writes it.
std::vector<std::int16_t> tone_of_the_run(const Options& options) {
  VirtualMachine machine({.fps = options.fps,
                          .start_time_of_day = system_ticks_at(options.start_seconds),
                          .keys = options.keys});
  Runtime runtime(machine);
  runtime.run(title_sequence);
  return render_tone_changes(machine.tone_changes(), machine.now(), options.tone());
}

// The shift, within +-range samples, at which the decoded sound best matches the expected
// sound over [from, from + length).
int best_lag(const std::vector<std::int16_t>& expected, const std::vector<float>& decoded,
             std::size_t from, std::size_t length, int range) {
  int best = 0;
  double best_score = -1e300;
  for (int lag = -range; lag <= range; ++lag) {
    double score = 0;
    for (std::size_t i = from; i < from + length; ++i) {
      score += expected[i] * static_cast<double>(decoded[i + lag]);
    }
    if (score > best_score) best_score = score, best = lag;
  }
  return best;
}

// One whole run, recorded once for all the tests of this file that run in one process: small
// and at 30 frames a second, so that it takes a few seconds only. Recorded inside the first
// test that asks, so that a failure fails that test.
const fs::path& recording() {
  static const fs::path folder = [] {
    const fs::path path = scratch_path("video-probe");
    fs::create_directories(path);
    record_to_video(recording_options(), (path / "demo.mp4").string(), VideoContainer::Mp4);
    return path;
  }();
  return folder;
}

class VideoRecording : public ::testing::Test {
 protected:
  static void TearDownTestSuite() { fs::remove_all(scratch_path("video-probe")); }
};

// The moments compared: the red title with its text, the cube under its caption, the
// closing screen in the other display mode.
constexpr double kMoments[] = {4.5, 50, 65};

TEST_F(VideoRecording, IsH264AndAacAtTheSizeAndRateAskedForAndBothEndTogether) {
  const Decoded video = decode(recording() / "demo.mp4", {});
  EXPECT_EQ(video.video_codec, "h264");
  EXPECT_EQ(video.audio_codec, "aac");
  EXPECT_EQ(video.width, kWidth);
  EXPECT_EQ(video.height, kHeight);
  EXPECT_EQ(video.pixel_format, AV_PIX_FMT_YUV420P);
  EXPECT_EQ(av_cmp_q(video.frame_rate, AVRational{kFps, 1}), 0);
  EXPECT_EQ(video.sample_rate, 48000);
  EXPECT_EQ(video.channels, 1);
  // About 70 s, every frame there, and the sound exactly as long as the pictures.
  const double seconds = av_q2d(video.video_duration);
  EXPECT_NEAR(seconds, 69.6, 0.5);
  EXPECT_EQ(video.frames, std::llround(seconds * kFps));
  EXPECT_EQ(av_cmp_q(video.audio_duration, video.video_duration), 0)
      << av_q2d(video.audio_duration) << " s of sound, " << seconds << " s of pictures";
}

TEST_F(VideoRecording, DecodedFramesMatchThePicturesOfTheSameMoments) {
  std::set<std::int64_t> wanted;
  for (const double moment : kMoments) {
    wanted.insert(std::llround(std::floor(moment * kFps)));
    wanted.insert(std::llround(std::floor(moment * kFps)));
  }
  const Decoded video = decode(recording() / "demo.mp4", wanted);
  for (const double moment : kMoments) {
    SCOPED_TRACE(std::to_string(moment) + " s");
    Options options = recording_options();
    options.at = std::llround(moment * kTimerHz);
    const fs::path png = recording() / "moment.png";
    record_picture(options, png.string());
    int width = 0, height = 0;
    const std::vector<std::uint8_t> expected = read_rgb_png(png, width, height);
    ASSERT_EQ(width, kWidth);
    ASSERT_EQ(height, kHeight);
    const auto found = video.pictures.find(std::llround(std::floor(moment * kFps)));
    ASSERT_NE(found, video.pictures.end());
    const std::vector<std::uint8_t>& got = found->second;
    ASSERT_EQ(got.size(), expected.size());
    // Compared in luma: 4:2:0 halves the chroma's resolution on purpose, and lossy coding
    // softens edges a little, but the lines and the flat areas must be where they belong.
    double total = 0;
    std::size_t far = 0;
    const std::size_t pixels = got.size() / 3;
    for (std::size_t i = 0; i < pixels; ++i) {
      const auto luma = [&](const std::vector<std::uint8_t>& rgb) {
        return 0.2126 * rgb[3 * i] + 0.7152 * rgb[3 * i + 1] + 0.0722 * rgb[3 * i + 2];
      };
      const double difference = std::abs(luma(got) - luma(expected));
      total += difference;
      far += difference > 32;
    }
    // (Two frames off, the cube's frame is 2.5 apart on average and 2% of it far off.)
    EXPECT_LT(total / pixels, 1.5);
    EXPECT_LT(far, pixels / 500);
  }
}

// With a look the video's frames are the look's picture of the same moment and size, which the
// PNG recorder draws: a second of the title at 1440x1080, where the scan lines show.
TEST_F(VideoRecording, WithALookIsThePictureOfThatLook) {
  for (const Look look : {Look::Crt, Look::Green}) {
    SCOPED_TRACE(look_name(look));
    Options options = recording_options();
    options.size = PictureSize{1440, 1080};
    options.look = look;
    options.from = 4 * kTimerHz;
    options.to = 5 * kTimerHz;
    const fs::path video = recording() / "look.mp4";
    record_to_video(options, video.string(), VideoContainer::Mp4);
    const std::int64_t frame = std::llround(0.5 * kFps);  // 4.5 s, from the video's start
    const Decoded decoded = decode(video, {frame});
    options.from.reset();
    options.to.reset();
    options.at = std::llround(4.5 * kTimerHz);
    const fs::path png = recording() / "look.png";
    // Each pixel's luma against the look's picture and the sharp one: the scan lines' rows
    // and the mask's columns are where the look draws them.
    const auto mean_difference = [&](Look drawn) {
      options.look = drawn;
      record_picture(options, png.string());
      int width = 0, height = 0;
      const std::vector<std::uint8_t> expected = read_rgb_png(png, width, height);
      const std::vector<std::uint8_t>& got = decoded.pictures.at(frame);
      EXPECT_EQ(got.size(), expected.size());
      double total = 0;
      const std::size_t pixels = std::min(got.size(), expected.size()) / 3;
      for (std::size_t i = 0; i < pixels; ++i) {
        const auto luma = [&](const std::vector<std::uint8_t>& rgb) {
          return 0.2126 * rgb[3 * i] + 0.7152 * rgb[3 * i + 1] + 0.0722 * rgb[3 * i + 2];
        };
        total += std::abs(luma(got) - luma(expected));
      }
      return total / static_cast<double>(pixels);
    };
    ASSERT_EQ(decoded.pictures.count(frame), 1u);
    const double to_look = mean_difference(look), to_sharp = mean_difference(Look::Sharp);
    // 4:2:0 keeps the mask's colours at half resolution only, and H.264 softens them.
    EXPECT_LT(to_look, 3.5);
    EXPECT_LT(to_look, 0.75 * to_sharp);
  }
}

TEST_F(VideoRecording, TheSoundIsTheRunsToneOutputInStepToTheSample) {
  const Decoded video = decode(recording() / "demo.mp4", {});
  const std::vector<std::int16_t> expected = tone_of_the_run(recording_options());
  ASSERT_GE(video.sound.size(), expected.size());
  // The first note, and one in the second phrase six seconds later: no offset at the start
  // and no drift over the run.
  std::size_t first_note = 0;
  while (first_note < expected.size() && std::abs(expected[first_note]) < 1000) ++first_note;
  ASSERT_LT(first_note + 6 * 48000 + 4800, expected.size());
  for (const std::size_t from : {first_note - 480, first_note + 6 * 48000}) {
    EXPECT_EQ(best_lag(expected, video.sound, from, 4800, 64), 0) << "at sample " << from;
  }
  // Through AAC the tune keeps its shape: the error is small against the signal.
  double signal = 0, error = 0;
  for (std::size_t i = first_note; i < expected.size(); ++i) {
    const double want = expected[i] / 32768.0;
    signal += want * want;
    error += (want - video.sound[i]) * (want - video.sound[i]);
  }
  EXPECT_GT(10 * std::log10(signal / error), 20.0);
}

}  // namespace
}  // namespace kelmori

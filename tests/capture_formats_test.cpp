// SPDX-License-Identifier: MIT
// The lossless captures, read back through FFmpeg's own demuxers and decoders: an AVI (ZMBV
// and PCM) and an animated GIF, each against the pages and the sound of the same run on
// virtual time.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "command_line.h"
#include "demo/scenes.h"
#include "host/recorders/video/gif_timing.h"
#include "host/recorders/video/video_recorder.h"
#include "host/scaling/look.h"
#include "host/virtual_time/virtual_machine.h"
#include "media_file.h"
#include "runtime/palette.h"
#include "runtime/runtime.h"
#include "runtime/tone_synth.h"

namespace kelmori {
namespace {

namespace fs = std::filesystem;

// A page of the run: its size and colour numbers.
struct Page {
  int width = 0, height = 0;
  std::vector<std::uint8_t> pixels;
  std::uint8_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// The run on virtual time: the pages on view at the frames asked for, its length in frames
// and its sound.
struct VirtualRun {
  std::map<std::int64_t, Page> pages;
  std::int64_t frames = 0;
  std::vector<std::int16_t> sound;
};

VirtualRun run_of(const Options& options, const std::set<std::int64_t>& wanted) {
  VirtualRun run;
  VirtualMachine machine(
      {options.fps, system_ticks_at(options.start_seconds), options.keys},
      [&](std::int64_t index, const FrameView& view) {
        if (!wanted.count(index)) return;
        run.pages[index] = {
            view.width, view.height, {view.pixels, view.pixels + view.width * view.height}};
      });
  Runtime runtime(machine);
  runtime.run(title_sequence);
  run.frames = machine.frames_emitted();
  run.sound = render_tone_changes(machine.tone_changes(), machine.now(), options.tone());
  return run;
}

// A decoded picture as RGB, whatever the decoder gives (ZMBV: colour numbers and a palette;
// GIF: BGRA).
struct Picture {
  int width = 0, height = 0;
  std::vector<Rgb> pixels;
  Rgb at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

struct Decoded {
  std::string video_codec, audio_codec;
  int width = 0, height = 0;
  AVPixelFormat pixel_format = AV_PIX_FMT_NONE;
  AVRational time_base{0, 1}, frame_rate{0, 1};
  double seconds = 0;                        // the container's duration
  std::map<std::int64_t, Picture> pictures;  // by their time stamp, in the time base
  std::vector<std::int16_t> sound;
};

Picture picture_of(const AVFrame* frame) {
  Picture picture{frame->width, frame->height, {}};
  picture.pixels.reserve(static_cast<std::size_t>(frame->width) * frame->height);
  for (int y = 0; y < frame->height; ++y) {
    const std::uint8_t* row = frame->data[0] + static_cast<std::ptrdiff_t>(y) * frame->linesize[0];
    for (int x = 0; x < frame->width; ++x) {
      if (frame->format == AV_PIX_FMT_PAL8) {
        const std::uint32_t argb = reinterpret_cast<const std::uint32_t*>(frame->data[1])[row[x]];
        picture.pixels.push_back(
            {std::uint8_t(argb >> 16), std::uint8_t(argb >> 8), std::uint8_t(argb)});
      } else {
        picture.pixels.push_back({row[4 * x + 2], row[4 * x + 1], row[4 * x]});
      }
    }
  }
  return picture;
}

Decoded decode(const fs::path& path) {
  Decoded result;
  testing::MediaReader reader(path);
  if (!reader.opened()) {
    ADD_FAILURE() << "cannot open " << path;
    return result;
  }
  const AVStream* video = reader.video();
  result.video_codec = avcodec_get_name(video->codecpar->codec_id);
  if (reader.sound() != nullptr) {
    result.audio_codec = avcodec_get_name(reader.sound()->codecpar->codec_id);
  }
  result.width = video->codecpar->width;
  result.height = video->codecpar->height;
  result.pixel_format = static_cast<AVPixelFormat>(video->codecpar->format);
  result.time_base = video->time_base;
  result.frame_rate = video->avg_frame_rate;
  result.seconds = static_cast<double>(reader.format()->duration) / AV_TIME_BASE;
  reader.decode([&](testing::MediaReader::Stream stream, const AVFrame& frame) {
    if (stream == testing::MediaReader::Stream::Video) {
      result.pictures[frame.best_effort_timestamp] = picture_of(&frame);
    } else {
      const auto* samples = reinterpret_cast<const std::int16_t*>(frame.data[0]);
      result.sound.insert(result.sound.end(), samples, samples + frame.nb_samples);
    }
  });
  return result;
}

// The moments compared: the red title with its text, the cube under its caption, the
// closing screen in the 640x480 mode.
constexpr double kMoments[] = {4.5, 50, 65};

std::set<std::int64_t> frames_at(int fps) {
  std::set<std::int64_t> frames;
  for (const double moment : kMoments) frames.insert(static_cast<std::int64_t>(moment * fps));
  return frames;
}

// A whole run recorded into `name`, decoded, beside the same run on virtual time with its
// pages at the moments compared.
struct Capture {
  Decoded file;
  VirtualRun run;
  std::string bytes;  // the file as written
};

Capture capture(const Options& options, VideoContainer container, const std::string& name) {
  const fs::path folder = testing::scratch_path("capture");
  fs::create_directories(folder);
  record_to_video(options, (folder / name).string(), container);
  Capture result{decode(folder / name), run_of(options, frames_at(options.fps)),
                 testing::read_file(folder / name)};
  fs::remove_all(folder);
  return result;
}

// Every pixel of an AVI frame is the palette colour of the page in whole square blocks:
// 320x200 doubled into 640x400, centred with black above and below; 640x480 as it is.
TEST(AviCapture, IsZmbvAndPcmWithEveryPixelAndEverySampleOfTheRun) {
  Options options;
  options.fps = 15;  // a whole run in a second or two
  options.quiet = true;
  const auto [avi, run, bytes] = capture(options, VideoContainer::Avi, "demo.avi");

  EXPECT_EQ(avi.video_codec, "zmbv");
  EXPECT_EQ(avi.audio_codec, "pcm_s16le");
  EXPECT_EQ(avi.pixel_format, AV_PIX_FMT_PAL8);
  EXPECT_EQ(avi.width, 640);
  EXPECT_EQ(avi.height, 480);
  EXPECT_EQ(av_cmp_q(avi.frame_rate, AVRational{options.fps, 1}), 0);
  EXPECT_EQ(static_cast<std::int64_t>(avi.pictures.size()), run.frames);
  // The sound is the run's, sample for sample, and ends with the last frame.
  EXPECT_EQ(static_cast<std::int64_t>(avi.sound.size()), run.frames * 48000 / options.fps);
  const std::size_t common = std::min(avi.sound.size(), run.sound.size());
  EXPECT_TRUE(std::equal(avi.sound.begin(), avi.sound.begin() + common, run.sound.begin()));

  for (const auto& [index, page] : run.pages) {
    SCOPED_TRACE("frame " + std::to_string(index));
    const auto found = avi.pictures.find(index);
    ASSERT_NE(found, avi.pictures.end());
    const Picture& got = found->second;
    const int scale = page.width == 320 ? 2 : 1;
    const int top = (480 - page.height * scale) / 2;
    int wrong = 0;
    for (int y = 0; y < 480; ++y) {
      for (int x = 0; x < 640; ++x) {
        const int row = (y - top) / scale;
        const bool inside = y >= top && row < page.height;
        const Rgb want = inside ? kPalette[page.at(x / scale, row)] : Rgb{0, 0, 0};
        wrong += !(got.at(x, y) == want);
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

// `--record -` writes the AVI's content as a Matroska stream on standard output, for a pipe:
// the same frames, pixel for pixel, and the same samples; a terminal is refused.
TEST(StreamCapture, OnStandardOutputHoldsTheAvisFramesAndSamples) {
  const std::vector<std::string> stretch = {"--from", "54", "--to", "57", "--fps", "30"};
  std::vector<std::string> arguments = {"--record", "-"};
  arguments.insert(arguments.end(), stretch.begin(), stretch.end());
  const testing::SeparateStreams streamed =
      testing::run_kelmori_apart(arguments, std::chrono::seconds(120));
  ASSERT_EQ(streamed.exit_code, 0) << streamed.err;
  // Nothing but the stream on standard output; the summary on standard error.
  EXPECT_EQ(
      streamed.err.rfind("kelmori: recorded 90 frames, 3 s of the demo into standard output", 0),
      0u)
      << streamed.err;
  const fs::path folder = testing::scratch_path("stream");
  fs::create_directories(folder);
  { std::ofstream(folder / "stream.mkv", std::ios::binary) << streamed.out; }
  arguments[1] = (folder / "demo.avi").string();
  arguments.push_back("--quiet");
  ASSERT_EQ(testing::run_kelmori_apart(arguments, std::chrono::seconds(120)).exit_code, 0);
  const Decoded stream = decode(folder / "stream.mkv");
  const Decoded avi = decode(folder / "demo.avi");
  fs::remove_all(folder);

  EXPECT_EQ(stream.video_codec, "zmbv");
  EXPECT_EQ(stream.audio_codec, "pcm_s16le");
  EXPECT_EQ(stream.width, 640);
  EXPECT_EQ(stream.height, 480);
  // Matroska times its frames in milliseconds, the AVI in frames: compared in their order.
  ASSERT_EQ(stream.pictures.size(), 90u);
  ASSERT_EQ(stream.pictures.size(), avi.pictures.size());
  auto in_avi = avi.pictures.begin();
  for (const auto& [time, picture] : stream.pictures) {
    EXPECT_TRUE(picture.pixels == in_avi->second.pixels) << "the frame at " << time << " ms";
    ++in_avi;
  }
  EXPECT_EQ(stream.sound.size(), 3u * 48000);
  EXPECT_TRUE(stream.sound == avi.sound);
}

TEST(StreamCapture, IsRefusedWhenStandardOutputIsATerminal) {
  const testing::SeparateStreams run =
      testing::run_kelmori_on_a_terminal({"--record", "-", "--to", "1"}, std::chrono::seconds(60));
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.out.find("kelmori: --record - writes a Matroska stream to standard output, "
                         "which is a terminal"),
            0u)
      << run.out;
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << run.out;
}

// A GIF's frames start on hundredths of a second; at most 50 a second, each lasting 2 or
// more, with an exact average. Table: the rate, and the starts of some of its frames, by
// index (-1 where the GIF drops one).
TEST(GifTiming, KeepsEveryFrameUpTo50ASecondAndTheAverageRateExact) {
  const struct {
    int fps;
    std::vector<std::pair<std::int64_t, std::int64_t>> starts;
  } cases[] = {
      {50, {{0, 0}, {1, 2}, {2, 4}, {3, 6}, {4, 8}}},
      {30, {{0, 0}, {1, 3}, {2, 7}, {3, 10}, {4, 13}, {5, 17}}},  // 3, 4, 3: 10 every 3
      {7, {{0, 0}, {1, 14}, {2, 29}, {3, 43}, {6, 86}, {7, 100}}},
      // Every sixth frame is never on view at a tick.
      {60, {{0, 0}, {1, 2}, {4, 8}, {5, -1}, {6, 10}, {7, 12}, {11, -1}, {12, 20}}},
      {1000, {{0, 0}, {1, -1}, {19, -1}, {20, 2}, {21, -1}, {40, 4}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fps);
    for (const auto& [index, start] : c.starts) {
      EXPECT_EQ(gif_frame_start(index, c.fps), start) << index;
    }
    // Over a whole run: every delay at least 2, and the last frame ends with the run.
    std::int64_t last = -2;
    const std::int64_t frames = 70 * c.fps;
    for (std::int64_t i = 0; i < frames; ++i) {
      const std::int64_t start = gif_frame_start(i, c.fps);
      if (start < 0) continue;
      EXPECT_GE(start - last, 2) << "frame " << i;
      last = start;
    }
    EXPECT_EQ(gif_run_end(frames, c.fps), 7000);
    EXPECT_GE(gif_run_end(frames, c.fps) - last, 2);
  }
}

// What a GIF's blocks say about its colours: the global table's size, the background's index,
// the largest of the frames' local tables and the transparent indices they use.
struct GifColours {
  int table = 0, background = -1, largest_local_table = 0;
  std::set<int> transparent;
  bool well_formed = false;
};

GifColours gif_colours(const std::string& gif) {
  GifColours colours;
  std::size_t at = 13;
  const auto byte = [&](std::size_t i) { return i < gif.size() ? std::uint8_t(gif[i]) : 0x3B; };
  const auto skip_sub_blocks = [&] {
    while (at < gif.size() && byte(at) != 0) at += byte(at) + 1;
    ++at;
  };
  if (gif.compare(0, 6, "GIF89a") != 0) return colours;
  if (byte(10) & 0x80) colours.table = 2 << (byte(10) & 7);
  colours.background = byte(11);
  at += 3 * colours.table;
  while (at < gif.size()) {
    const std::uint8_t introducer = byte(at);
    if (introducer == 0x3B) {
      colours.well_formed = at + 1 == gif.size();
      break;
    }
    if (introducer == 0x21) {
      if (byte(at + 1) == 0xF9 && (byte(at + 3) & 1)) colours.transparent.insert(byte(at + 6));
      at += 2;
      skip_sub_blocks();
    } else if (introducer == 0x2C) {
      const std::uint8_t flags = byte(at + 9);
      const int local = flags & 0x80 ? 2 << (flags & 7) : 0;
      colours.largest_local_table = std::max(colours.largest_local_table, local);
      at += 10 + 3 * local + 1;
      skip_sub_blocks();
    } else {
      break;
    }
  }
  return colours;
}

// A GIF with a mono look holds the look's 16 colours in place of the palette's.
TEST(GifCapture, WithAMonoLookIsInThePhosphorsColours) {
  Options options;
  options.fps = 25;
  options.size = PictureSize{320, 240};
  options.quiet = true;
  options.look = Look::Amber;
  options.to = 6 * kTimerHz;
  const auto [gif, run, bytes] = capture(options, VideoContainer::Gif, "amber.gif");
  EXPECT_EQ(gif_colours(bytes).table, 16);
  const std::array<Rgb, 16> amber = look_palette(Look::Amber);
  ASSERT_FALSE(gif.pictures.empty());
  for (const auto& [start, picture] : gif.pictures) {
    int wrong = 0;
    for (int y = 0; y < 240; ++y) {
      for (int x = 0; x < 320; ++x) {
        wrong += std::find(amber.begin(), amber.end(), picture.at(x, y)) == amber.end();
      }
    }
    EXPECT_EQ(wrong, 0) << "the picture at " << start;
  }
}

// The GIF fills its frame with the palette's colours only, each output pixel that of the
// native pixel under its centre; frames that show nothing new are left out, the picture before
// lasting longer, and the last one lasts to the end of the run.
TEST(GifCapture, ShowsThePagesInThePalettesColoursAtTheirMoments) {
  Options options;
  options.fps = 25;
  options.size = PictureSize{400, 300};
  options.quiet = true;
  const auto [gif, run, bytes] = capture(options, VideoContainer::Gif, "demo.gif");

  // Its colour table holds the palette's 16 colours and no more, and every index a frame
  // names lies in it.
  const GifColours colours = gif_colours(bytes);
  EXPECT_TRUE(colours.well_formed);
  EXPECT_EQ(colours.table, 16);
  EXPECT_LT(colours.background, 16);
  EXPECT_LE(colours.largest_local_table, 16);
  ASSERT_FALSE(colours.transparent.empty());
  EXPECT_LT(*colours.transparent.rbegin(), 16);

  EXPECT_EQ(gif.video_codec, "gif");
  EXPECT_EQ(gif.audio_codec, "");
  EXPECT_EQ(gif.width, 400);
  EXPECT_EQ(gif.height, 300);
  EXPECT_EQ(av_cmp_q(gif.time_base, AVRational{1, 100}), 0);
  ASSERT_FALSE(gif.pictures.empty());
  // Fewer frames than the run's: the title's text and the closing screen stand still.
  EXPECT_LT(static_cast<std::int64_t>(gif.pictures.size()), run.frames * 3 / 4);
  for (const auto& [start, picture] : gif.pictures) {
    EXPECT_EQ(start % 4, 0) << "25 frames a second start every 4 hundredths";
  }
  // The last picture lasts to the end of the run.
  EXPECT_NEAR(gif.seconds, static_cast<double>(gif_run_end(run.frames, options.fps)) / 100, 0.005);

  for (const auto& [index, page] : run.pages) {
    SCOPED_TRACE("frame " + std::to_string(index));
    // The GIF's frame on view when the run's frame begins.
    auto on_view = gif.pictures.upper_bound(gif_frame_start(index, options.fps));
    ASSERT_NE(on_view, gif.pictures.begin());
    const Picture& got = std::prev(on_view)->second;
    int wrong = 0;
    for (int y = 0; y < 300; ++y) {
      for (int x = 0; x < 400; ++x) {
        const Rgb want =
            kPalette[page.at((2 * x + 1) * page.width / 800, (2 * y + 1) * page.height / 600)];
        wrong += !(got.at(x, y) == want);
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

}  // namespace
}  // namespace kelmori

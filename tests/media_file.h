// SPDX-License-Identifier: MIT
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct AVFormatContext;
struct AVStream;
struct AVFrame;

namespace kelmori::testing {

// Whether the MP4 demuxer follows the edit lists, as most players do, or plays every sample
// from its stored time, as some do.
enum class EditLists { Followed, Ignored };

// A file opened by FFmpeg's demuxer, with its video stream and, where it has one, its sound
// stream, each with its decoder: the one demux-and-decode loop of the tests.
class MediaReader {
 public:
  enum class Stream { Video, Sound };

  explicit MediaReader(const std::filesystem::path& path,
                       EditLists edit_lists = EditLists::Followed);
  ~MediaReader();
  MediaReader(const MediaReader&) = delete;
  MediaReader& operator=(const MediaReader&) = delete;

  // Whether the file, its video stream and the decoders of its streams opened.
  bool opened() const;
  const AVFormatContext* format() const;
  const AVStream* video() const;
  const AVStream* sound() const;  // nullptr where the file has none

  // Decodes both streams to their ends, handing each decoded frame to `take` as the decoders
  // give them.
  void decode(const std::function<void(Stream, const AVFrame&)>& take);

 private:
  struct State;
  std::unique_ptr<State> m_state;
};

// A video file as a player sees it through FFmpeg's demuxers and decoders: where each
// picture and each sample is presented, in seconds.
struct MediaFile {
  bool opened = false;
  std::string video_codec, audio_codec;
  int width = 0, height = 0;
  int level = 0;  // the codec's level as FFmpeg gives it (H.264: 10 times the level)
  std::vector<double> frame_times;  // every decoded picture's, in presentation order
  int sample_rate = 0;
  std::vector<float> samples;             // mono, from the first decoded sample on
  std::vector<double> chunk_times;        // each decoded sound frame's start ...
  std::vector<std::size_t> chunk_starts;  // ... and its first sample's index in `samples`

  // When sample `index` of `samples` is heard.
  double sample_time(std::size_t index) const;
  // The first sample at or after time `after` whose size reaches `level` (of 1.0 full scale),
  // if any.
  std::optional<std::size_t> first_sample_reaching(float level, double after) const;
};

// Reads and decodes the whole file. Pictures are not kept, only their times.
MediaFile read_media_file(const std::filesystem::path& path,
                          EditLists edit_lists = EditLists::Followed);

}  // namespace kelmori::testing

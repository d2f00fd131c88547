// SPDX-License-Identifier: MIT
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kelmori::testing {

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

// Whether the MP4 demuxer follows the edit lists, as most players do, or plays every sample
// from its stored time, as some do.
enum class EditLists { Followed, Ignored };

// Reads and decodes the whole file. Pictures are not kept, only their times.
MediaFile read_media_file(const std::filesystem::path& path,
                          EditLists edit_lists = EditLists::Followed);

}  // namespace kelmori::testing

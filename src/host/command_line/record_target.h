// SPDX-License-Identifier: MIT
#pragma once
#include <string>

namespace kelmori {

// What `--record NAME` writes, told by the name's extension in any case: .mp4, .mkv and .webm
// a video file, .avi a lossless capture, .gif an animation, .png one picture. A name without
// an extension or ending in '/' is a folder of frames, as is an existing folder whose
// extension is none of these. "-" is standard output, which takes a stream: the lossless
// capture's content in Matroska.
enum class RecordTarget { Folder, Mp4, Matroska, WebM, Avi, Gif, Picture, Stream };

// The name of standard output to --record, and how messages call it.
inline constexpr const char* kStandardOutputName = "-";
inline constexpr const char* kStandardOutputText = "standard output";

// Throws std::invalid_argument, with a line that lists what can be written, for any other
// extension.
RecordTarget record_target(const std::string& name);

// The targets written by the video module, in H.264, VP9, ZMBV or GIF.
inline bool is_video(RecordTarget target) {
  return target == RecordTarget::Mp4 || target == RecordTarget::Matroska ||
         target == RecordTarget::WebM || target == RecordTarget::Avi ||
         target == RecordTarget::Gif || target == RecordTarget::Stream;
}

}  // namespace kelmori

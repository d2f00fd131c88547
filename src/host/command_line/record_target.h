#pragma once
#include <string>

namespace kelmori {

// What `--record NAME` writes, told by the name's extension in any case: .mp4, .mkv and .webm
// one video file, .png one picture; any other name is a folder of frames.
enum class RecordTarget { Folder, Mp4, Matroska, WebM, Picture };

RecordTarget record_target(const std::string& name);

inline bool is_video(RecordTarget target) {
  return target == RecordTarget::Mp4 || target == RecordTarget::Matroska ||
         target == RecordTarget::WebM;
}

}  // namespace kelmori

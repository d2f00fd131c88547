// SPDX-License-Identifier: MIT
#pragma once
#include <memory>
#include <string>

#include "host/recorders/video/video_sink.h"

namespace kelmori {

// The video encoder, from kelmori-video.so: FFmpeg's libraries are loaded with it, so only a
// recording to a video file pays for them. The module is looked for in two places fixed by
// where the program itself lies, never by the current folder or the environment: next to the
// program (a build tree), then in the install's library folder beside its bin folder.
class VideoModule {
 public:
  using Factory = decltype(&kelmori_create_video_sink_v3);

  // Loads the module once per process; it stays loaded to the end. Throws
  // std::runtime_error naming the places looked in when it is not there or cannot be used.
  static VideoModule& load();

  // A new sink writing `path`; throws std::runtime_error when the file cannot be set up.
  std::unique_ptr<VideoSink> open(const std::string& path, const VideoSettings& settings) const;

 private:
  explicit VideoModule(Factory factory) : m_factory(factory) {}

  Factory m_factory;
};

}  // namespace kelmori

// SPDX-License-Identifier: MIT
#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "host/recorders/video/video_sink.h"

namespace kelmori {

// Encodes a video with a mono sound track into one file with FFmpeg's libraries: the sink
// behind kelmori-video.so. Failures carry FFmpeg's reason.
class VideoEncoder final : public VideoSink {
 public:
  // Opens `path` for writing; the container comes from the settings, not from the path.
  VideoEncoder(const std::string& path, const VideoSettings& settings);
  ~VideoEncoder() override;
  VideoEncoder(const VideoEncoder&) = delete;
  VideoEncoder& operator=(const VideoEncoder&) = delete;

  PicturePlanes picture() override;
  void add_frame() override;
  void add_audio(std::span<const std::int16_t> samples) override;
  void finish() override;
  std::int64_t frames() const override;
  std::int64_t samples() const override;

 private:
  struct State;
  std::unique_ptr<State> m_state;
};

}  // namespace kelmori

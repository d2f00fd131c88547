#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace kelmori {

// The kinds of video file the recorder writes: H.264 and AAC in MP4 or Matroska, VP9 and
// Opus in WebM.
enum class VideoContainer { Mp4, Matroska, WebM };

struct VideoSettings {
  VideoContainer container = VideoContainer::Mp4;
  int width = 1440;   // even
  int height = 1080;  // even
  int fps = 60;
  int sample_rate = 48000;
  std::string name = "the video";  // the file, as messages name it
};

// A picture of the video in 4:2:0: the luma plane and the two chroma planes at half the
// width and height, each row `stride` bytes after the one before.
struct YuvPlanes {
  std::uint8_t* plane[3];
  std::ptrdiff_t stride[3];
};

// Encodes a video with a mono sound track into one file, with FFmpeg's libraries in process.
// Frames follow each other at a constant rate; the sound runs on the same clock from the same
// start, so sample s plays at s / sample_rate seconds and frame f at f / fps. Every member
// throws std::runtime_error, with FFmpeg's reason, when encoding or writing fails.
class VideoEncoder {
 public:
  // Opens `path` for writing; the container comes from the settings, not from the path.
  VideoEncoder(const std::string& path, const VideoSettings& settings);
  ~VideoEncoder();
  VideoEncoder(const VideoEncoder&) = delete;
  VideoEncoder& operator=(const VideoEncoder&) = delete;

  // The picture of the next frame, to draw into. It still holds the picture of the frame
  // before (black at first), so an unchanged frame needs no drawing.
  YuvPlanes picture();
  // Encodes the picture as the next frame.
  void add_frame();
  // Appends 16-bit mono samples to the sound track.
  void add_audio(std::span<const std::int16_t> samples);
  // Flushes the encoders and completes the file; nothing may be added afterwards.
  void finish();

  // Frames and samples added so far.
  std::int64_t frames() const;
  std::int64_t samples() const;

 private:
  struct State;
  std::unique_ptr<State> m_state;
};

}  // namespace kelmori

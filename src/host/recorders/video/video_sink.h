// SPDX-License-Identifier: MIT
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "runtime/palette.h"

namespace kelmori {

// The kinds of video file the recorder writes: H.264 and AAC in MP4 or Matroska, VP9 and
// Opus in WebM, ZMBV and PCM in AVI, and GIF, which has no sound.
// MatroskaStream is the AVI's content, ZMBV and PCM, in Matroska on a pipe: it needs no seeking.
enum class VideoContainer { Mp4, Matroska, WebM, Avi, Gif, MatroskaStream };

// Whether the container's pictures are colour numbers of the palette (ZMBV, GIF) rather than
// 4:2:0 YUV.
inline bool is_indexed(VideoContainer container) {
  return container == VideoContainer::Avi || container == VideoContainer::Gif ||
         container == VideoContainer::MatroskaStream;
}

// Colours as 0xRRGGBB.
constexpr std::array<std::uint32_t, 16> packed_palette(const std::array<Rgb, 16>& colours) {
  std::array<std::uint32_t, 16> packed{};
  for (std::size_t n = 0; n < colours.size(); ++n) {
    packed[n] = std::uint32_t{colours[n].r} << 16 | std::uint32_t{colours[n].g} << 8 | colours[n].b;
  }
  return packed;
}

struct VideoSettings {
  VideoContainer container = VideoContainer::Mp4;
  int width = 1440;   // even in 4:2:0
  int height = 1080;  // even in 4:2:0
  int fps = 60;       // a GIF's frames are timed in hundredths of a second: see gif_timing.h
  int sample_rate = 48000;
  std::string name = "the video";  // the file, as messages name it
  // The colours of an indexed container's 16 colour numbers, as 0xRRGGBB: the palette, or a
  // mono look's.
  std::array<std::uint32_t, 16> palette = packed_palette(kPalette);
};

// A picture of the video, each row of a plane `stride` bytes after the one before. In 4:2:0
// the luma plane and the two chroma planes at half the width and height; in an indexed
// container one plane of colour numbers 0 to 15 of the settings' palette.
struct PicturePlanes {
  std::uint8_t* plane[3];
  std::ptrdiff_t stride[3];
};

// Where a recording's pictures and sound go to become one video file. Frames follow each
// other at a constant rate; the sound runs on the same clock from the same start, so sample s
// plays at s / sample_rate seconds and frame f at f / fps. Every member throws
// std::runtime_error, with the reason, when encoding or writing fails.
//
// The encoder behind it lives in the module kelmori-video.so, loaded only by a recording to a
// video file: this header is all the program and the module share.
class VideoSink {
 public:
  virtual ~VideoSink() = default;

  // The picture of the next frame, to draw into. It still holds the picture of the frame
  // before (black at first), so an unchanged frame needs no drawing.
  virtual PicturePlanes picture() = 0;
  // Encodes the picture as the next frame.
  virtual void add_frame() = 0;
  // Appends 16-bit mono samples to the sound track; a GIF drops them.
  virtual void add_audio(std::span<const std::int16_t> samples) = 0;
  // Flushes the encoders and completes the file; nothing may be added afterwards.
  virtual void finish() = 0;

  // Frames and samples added so far.
  virtual std::int64_t frames() const = 0;
  virtual std::int64_t samples() const = 0;
};

}  // namespace kelmori

// The module's one entry point: a new sink writing `path` (the container comes from the
// settings, not from the path), to be deleted by the caller. Throws std::runtime_error when
// the file cannot be set up. The number in the name changes whenever this header does, so a
// module of another version is refused instead of called.
extern "C" kelmori::VideoSink* kelmori_create_video_sink_v3(const char* path,
                                                            const kelmori::VideoSettings* settings);

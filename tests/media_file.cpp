// SPDX-License-Identifier: MIT
#include "media_file.h"

#include <algorithm>
#include <cmath>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace kelmori::testing {
namespace {

// The library's free functions take the address of a pointer so they can null it. Each deleter
// passes its own by-value copy, as the unique_ptr has already let go.
struct FormatClose {
  void operator()(AVFormatContext* format) const { avformat_close_input(&format); }
};
struct CodecFree {
  void operator()(AVCodecContext* codec) const { avcodec_free_context(&codec); }
};
struct FrameFree {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketFree {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
using Decoder = std::unique_ptr<AVCodecContext, CodecFree>;

// Null means there is no decoder for the codec or it would not open; a context that fails to open
// is freed by its unique_ptr.
Decoder open_decoder(const AVStream* stream) {
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  if (codec == nullptr) return nullptr;
  Decoder context(avcodec_alloc_context3(codec));
  avcodec_parameters_to_context(context.get(), stream->codecpar);
  // Tells the decoder the unit of the packets' timestamps, which it needs to move a frame's time
  // when it drops samples from the start.
  context->pkt_timebase = stream->time_base;
  if (avcodec_open2(context.get(), codec, nullptr) != 0) return nullptr;
  return context;
}

// Scales 16-bit samples to the float range, so -16384 gives -0.5. In the planar formats data[0]
// holds the first channel alone.
float sample_at(const AVFrame* frame, int index) {
  switch (frame->format) {
    case AV_SAMPLE_FMT_FLT:
    case AV_SAMPLE_FMT_FLTP:
      return reinterpret_cast<const float*>(frame->data[0])[index];
    case AV_SAMPLE_FMT_S16:
    case AV_SAMPLE_FMT_S16P:
      return reinterpret_cast<const std::int16_t*>(frame->data[0])[index] / 32768.0f;
    default:
      // NaN fails every >= comparison, so first_sample_reaching passes over samples of another
      // format.
      return NAN;
  }
}

}  // namespace

double MediaFile::sample_time(std::size_t index) const {
  // upper_bound finds the first chunk that starts after the index, and the one before it holds the
  // sample. With starts 0, 1024 and 2048, index 1500 falls in chunk 1, 476 samples past that
  // chunk's own time, so gaps between chunks are kept. There must be a chunk starting at or before
  // the index.
  const auto chunk = std::upper_bound(chunk_starts.begin(), chunk_starts.end(), index) - 1;
  const std::size_t n = static_cast<std::size_t>(chunk - chunk_starts.begin());
  return chunk_times[n] + static_cast<double>(index - *chunk) / sample_rate;
}

std::optional<std::size_t> MediaFile::first_sample_reaching(float level, double after) const {
  for (std::size_t i = 0; i < samples.size(); ++i) {
    // The level is compared with the magnitude, so a negative peak counts too; the chunk search
    // runs only for samples loud enough.
    if (std::fabs(samples[i]) >= level && sample_time(i) >= after) return i;
  }
  return std::nullopt;
}

// The decoders are declared after the format and so are destroyed before it. A negative index
// means no such stream.
struct MediaReader::State {
  std::unique_ptr<AVFormatContext, FormatClose> format;
  int video_index = -1, sound_index = -1;
  Decoder video, sound;
  bool opened = false;
};

MediaReader::MediaReader(const std::filesystem::path& path, EditLists edit_lists)
    : m_state(std::make_unique<State>()) {
  State& s = *m_state;
  AVFormatContext* opened = nullptr;
  AVDictionary* options = nullptr;
  if (edit_lists == EditLists::Ignored) av_dict_set(&options, "ignore_editlist", "1", 0);
  const int open = avformat_open_input(&opened, path.c_str(), nullptr, &options);
  // Opening leaves the options it did not use in the dictionary, so it is freed whether or not the
  // open succeeded.
  av_dict_free(&options);
  if (open != 0) return;
  s.format.reset(opened);
  if (avformat_find_stream_info(opened, nullptr) < 0) return;
  s.video_index = av_find_best_stream(opened, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  s.sound_index = av_find_best_stream(opened, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (s.video_index < 0) return;
  s.video = open_decoder(opened->streams[s.video_index]);
  if (s.sound_index >= 0) s.sound = open_decoder(opened->streams[s.sound_index]);
  // A file without sound still counts as opened, but one whose sound cannot be decoded does not.
  s.opened = s.video && (s.sound_index < 0 || s.sound);
}

// Defined here because State is complete only in this file.
MediaReader::~MediaReader() = default;

bool MediaReader::opened() const {
  return m_state->opened;
}

const AVFormatContext* MediaReader::format() const {
  return m_state->format.get();
}

// The stream belongs to the format context, so the pointer is good only while the reader lives.
const AVStream* MediaReader::video() const {
  return m_state->video_index < 0 ? nullptr : m_state->format->streams[m_state->video_index];
}

const AVStream* MediaReader::sound() const {
  return m_state->sound_index < 0 ? nullptr : m_state->format->streams[m_state->sound_index];
}

// Reads on to the file's end without seeking back, so a reader serves for one pass. The frame
// given to take is reused, so take must copy what it keeps.
void MediaReader::decode(const std::function<void(Stream, const AVFrame&)>& take) {
  State& s = *m_state;
  if (!s.opened) return;
  std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
  std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
  const auto receive = [&](AVCodecContext* decoder, Stream stream) {
    // Taking every ready frame after each packet leaves the decoder free to accept the next one.
    while (avcodec_receive_frame(decoder, frame.get()) == 0) {
      take(stream, *frame);
      av_frame_unref(frame.get());
    }
  };
  while (av_read_frame(s.format.get(), packet.get()) == 0) {
    if (packet->stream_index == s.video_index) {
      avcodec_send_packet(s.video.get(), packet.get());
      receive(s.video.get(), Stream::Video);
    } else if (packet->stream_index == s.sound_index) {
      avcodec_send_packet(s.sound.get(), packet.get());
      receive(s.sound.get(), Stream::Sound);
    }
    av_packet_unref(packet.get());
  }
  // A null packet marks the end of the stream and brings out frames the decoder still holds back,
  // such as those waiting to be reordered.
  avcodec_send_packet(s.video.get(), nullptr);
  receive(s.video.get(), Stream::Video);
  if (s.sound) {
    avcodec_send_packet(s.sound.get(), nullptr);
    receive(s.sound.get(), Stream::Sound);
  }
}

MediaFile read_media_file(const std::filesystem::path& path, EditLists edit_lists) {
  MediaFile media;
  MediaReader reader(path, edit_lists);
  const AVStream* video_stream = reader.video();
  const AVStream* audio_stream = reader.sound();
  if (video_stream == nullptr) return media;
  media.video_codec = avcodec_get_name(video_stream->codecpar->codec_id);
  media.width = video_stream->codecpar->width;
  media.height = video_stream->codecpar->height;
  media.level = video_stream->codecpar->level;
  if (audio_stream != nullptr) {
    media.audio_codec = avcodec_get_name(audio_stream->codecpar->codec_id);
    media.sample_rate = audio_stream->codecpar->sample_rate;
  }
  // The codecs and sizes are already filled in here, though opened stays unset.
  if (!reader.opened()) return media;
  const auto seconds = [](std::int64_t stamp, AVRational base) {
    return static_cast<double>(stamp) * base.num / base.den;
  };
  reader.decode([&](MediaReader::Stream stream, const AVFrame& frame) {
    if (stream == MediaReader::Stream::Video) {
      media.frame_times.push_back(seconds(frame.best_effort_timestamp, video_stream->time_base));
    } else {
      media.chunk_times.push_back(seconds(frame.pts, audio_stream->time_base));
      // Noted before the samples are added, so it is the index of the chunk's first sample, as
      // sample_time needs.
      media.chunk_starts.push_back(media.samples.size());
      for (int i = 0; i < frame.nb_samples; ++i) media.samples.push_back(sample_at(&frame, i));
    }
  });
  std::sort(media.frame_times.begin(), media.frame_times.end());
  media.opened = true;
  return media;
}

}  // namespace kelmori::testing

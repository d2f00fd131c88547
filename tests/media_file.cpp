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

Decoder open_decoder(const AVStream* stream) {
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  if (codec == nullptr) return nullptr;
  Decoder context(avcodec_alloc_context3(codec));
  avcodec_parameters_to_context(context.get(), stream->codecpar);
  context->pkt_timebase = stream->time_base;
  if (avcodec_open2(context.get(), codec, nullptr) != 0) return nullptr;
  return context;
}

float sample_at(const AVFrame* frame, int index) {
  switch (frame->format) {
    case AV_SAMPLE_FMT_FLT:
    case AV_SAMPLE_FMT_FLTP:
      return reinterpret_cast<const float*>(frame->data[0])[index];
    case AV_SAMPLE_FMT_S16:
    case AV_SAMPLE_FMT_S16P:
      return reinterpret_cast<const std::int16_t*>(frame->data[0])[index] / 32768.0f;
    default:
      return NAN;
  }
}

}  // namespace

double MediaFile::sample_time(std::size_t index) const {
  const auto chunk = std::upper_bound(chunk_starts.begin(), chunk_starts.end(), index) - 1;
  const std::size_t n = static_cast<std::size_t>(chunk - chunk_starts.begin());
  return chunk_times[n] + static_cast<double>(index - *chunk) / sample_rate;
}

std::optional<std::size_t> MediaFile::first_sample_reaching(float level, double after) const {
  for (std::size_t i = 0; i < samples.size(); ++i) {
    if (std::fabs(samples[i]) >= level && sample_time(i) >= after) return i;
  }
  return std::nullopt;
}

MediaFile read_media_file(const std::filesystem::path& path, EditLists edit_lists) {
  MediaFile media;
  AVFormatContext* opened = nullptr;
  AVDictionary* options = nullptr;
  if (edit_lists == EditLists::Ignored) av_dict_set(&options, "ignore_editlist", "1", 0);
  const int open = avformat_open_input(&opened, path.c_str(), nullptr, &options);
  av_dict_free(&options);
  if (open != 0) return media;
  std::unique_ptr<AVFormatContext, FormatClose> format(opened);
  if (avformat_find_stream_info(format.get(), nullptr) < 0) return media;
  const int video_index = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  const int audio_index = av_find_best_stream(format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (video_index < 0) return media;
  const AVStream* video_stream = format->streams[video_index];
  media.video_codec = avcodec_get_name(video_stream->codecpar->codec_id);
  media.width = video_stream->codecpar->width;
  media.height = video_stream->codecpar->height;
  media.level = video_stream->codecpar->level;
  Decoder video = open_decoder(video_stream);
  Decoder audio;
  const AVStream* audio_stream = nullptr;
  if (audio_index >= 0) {
    audio_stream = format->streams[audio_index];
    media.audio_codec = avcodec_get_name(audio_stream->codecpar->codec_id);
    media.sample_rate = audio_stream->codecpar->sample_rate;
    audio = open_decoder(audio_stream);
  }
  if (!video || (audio_stream != nullptr && !audio)) return media;

  std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
  std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
  const auto seconds = [](std::int64_t stamp, AVRational base) {
    return static_cast<double>(stamp) * base.num / base.den;
  };
  const auto take = [&](AVCodecContext* decoder) {
    while (avcodec_receive_frame(decoder, frame.get()) == 0) {
      if (decoder == video.get()) {
        media.frame_times.push_back(seconds(frame->best_effort_timestamp, video_stream->time_base));
      } else {
        media.chunk_times.push_back(seconds(frame->pts, audio_stream->time_base));
        media.chunk_starts.push_back(media.samples.size());
        for (int i = 0; i < frame->nb_samples; ++i)
          media.samples.push_back(sample_at(frame.get(), i));
      }
      av_frame_unref(frame.get());
    }
  };
  while (av_read_frame(format.get(), packet.get()) == 0) {
    AVCodecContext* decoder = packet->stream_index == video_index   ? video.get()
                              : packet->stream_index == audio_index ? audio.get()
                                                                    : nullptr;
    if (decoder != nullptr) {
      avcodec_send_packet(decoder, packet.get());
      take(decoder);
    }
    av_packet_unref(packet.get());
  }
  for (AVCodecContext* decoder : {video.get(), audio.get()}) {
    if (decoder == nullptr) continue;
    avcodec_send_packet(decoder, nullptr);
    take(decoder);
  }
  std::sort(media.frame_times.begin(), media.frame_times.end());
  media.opened = true;
  return media;
}

}  // namespace kelmori::testing

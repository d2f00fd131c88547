// SPDX-License-Identifier: MIT
#include "host/recorders/video_encoder/video_encoder.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

#include "host/recorders/video/gif_timing.h"
#include "host/recorders/video_encoder/gif_colour_table.h"
#include "runtime/palette.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace kelmori {
namespace {

std::string av_reason(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// Memory running out comes back in two forms: FFmpeg's own ENOMEM, or an error of the encoder
// it wraps (x264's generic one, libvpx's invalid data) after the C library set errno to ENOMEM
// in the allocation that failed. errno is cleared at every check, so that it speaks only of
// the calls made since the last one. Either throws std::bad_alloc, which the recorder says as
// such.
void check(int code, const std::string& what) {
  const bool memory_ran_out = errno == ENOMEM;
  errno = 0;
  if (code >= 0) return;
  if (code == AVERROR(ENOMEM) || memory_ran_out) throw std::bad_alloc();
  throw std::runtime_error(std::string(what) + ": " + av_reason(code));
}

struct CodecContextFree {
  void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameFree {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketFree {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct FormatFree {
  void operator()(AVFormatContext* format) const {
    if (format->pb != nullptr) avio_closep(&format->pb);
    avformat_free_context(format);
  }
};
using CodecContext = std::unique_ptr<AVCodecContext, CodecContextFree>;
using Frame = std::unique_ptr<AVFrame, FrameFree>;
using Packet = std::unique_ptr<AVPacket, PacketFree>;
using Format = std::unique_ptr<AVFormatContext, FormatFree>;

const AVCodec* find_encoder(const char* name) {
  const AVCodec* codec = avcodec_find_encoder_by_name(name);
  if (codec == nullptr) {
    throw std::runtime_error(std::string("this FFmpeg build has no ") + name + " encoder");
  }
  return codec;
}

template <typename T>
T* allocated(T* pointer) {
  if (pointer == nullptr) throw std::bad_alloc();
  return pointer;
}

// The sample formats the recorder can fill from 16-bit mono, in order of preference. For one
// channel, planar and interleaved layouts are the same bytes.
AVSampleFormat pick_sample_format(const AVCodec* codec) {
  constexpr AVSampleFormat kUsable[] = {AV_SAMPLE_FMT_FLTP, AV_SAMPLE_FMT_FLT, AV_SAMPLE_FMT_S16P,
                                        AV_SAMPLE_FMT_S16};
  if (codec->sample_fmts == nullptr) return AV_SAMPLE_FMT_S16;
  for (AVSampleFormat wanted : kUsable) {
    for (const AVSampleFormat* offered = codec->sample_fmts; *offered != AV_SAMPLE_FMT_NONE;
         ++offered) {
      if (*offered == wanted) return wanted;
    }
  }
  throw std::runtime_error(std::string("the ") + codec->name +
                           " encoder takes no sample format the recorder can give");
}

// The sound's encoder in each container. Matroska takes FLAC: lossless, and with no encoder
// delay to start the sound before the pictures (AAC's 1024 samples would have the muxer move
// the video to 21 ms). The AVI and the stream keep every sample as PCM.
const char* audio_encoder_name(VideoContainer container) {
  switch (container) {
    case VideoContainer::WebM:
      return "libopus";
    case VideoContainer::Matroska:
      return "flac";
    case VideoContainer::Avi:
    case VideoContainer::MatroskaStream:
      return "pcm_s16le";
    case VideoContainer::Mp4:
    case VideoContainer::Gif:
      break;
  }
  return "aac";
}

}  // namespace

struct VideoEncoder::State {
  std::string path;
  VideoSettings settings;
  Format format;
  CodecContext video;
  CodecContext audio;
  AVStream* video_stream = nullptr;
  AVStream* audio_stream = nullptr;
  Frame picture;
  Frame sound;
  Packet packet;
  std::vector<std::int16_t> pending;  // samples not yet making up a whole audio frame
  int audio_frame_size = 1024;
  std::int64_t frames = 0;
  std::int64_t samples = 0;
  // A GIF's frames: the picture sent last, and when it was sent, in hundredths of a second.
  std::vector<std::uint8_t> gif_last;
  std::int64_t gif_last_start = -1;

  void open_video();
  // The codec's settings for each kind of picture.
  void set_up_yuv(AVCodecContext* c, AVDictionary** options);
  void set_up_indexed(AVCodecContext* c);
  void open_audio();
  // Whether the GIF should get the picture as a frame starting at `start`: not when it drops
  // the frame or when it shows the same picture as the frame before, which then lasts longer.
  bool gif_takes(std::int64_t start);
  // Sends a frame (or, with nullptr, the end of the stream) and writes the packets it yields.
  void encode(AVCodecContext* context, AVStream* stream, const AVFrame* frame);
  // Starts the sound early by silence, so that it is as late as the pictures where a player
  // ignores the MP4's edit lists.
  void lead_in_sound();
  void encode_audio_frame(const std::int16_t* data, int count);
};

void VideoEncoder::State::open_video() {
  const bool zmbv = settings.container == VideoContainer::Avi ||
                    settings.container == VideoContainer::MatroskaStream;
  const char* encoder = settings.container == VideoContainer::WebM  ? "libvpx-vp9"
                        : zmbv                                      ? "zmbv"
                        : settings.container == VideoContainer::Gif ? "gif"
                                                                    : "libx264";
  const AVCodec* codec = find_encoder(encoder);
  video.reset(allocated(avcodec_alloc_context3(codec)));
  AVCodecContext* c = video.get();
  c->width = settings.width;
  c->height = settings.height;
  c->time_base = {1, settings.fps};
  c->framerate = {settings.fps, 1};
  c->sample_aspect_ratio = {1, 1};
  if (format->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  AVDictionary* options = nullptr;
  if (is_indexed(settings.container)) {
    set_up_indexed(c);
  } else {
    set_up_yuv(c, &options);
  }
  const int opened = avcodec_open2(c, codec, &options);
  av_dict_free(&options);
  check(opened, "cannot open the video encoder");

  video_stream = allocated(avformat_new_stream(format.get(), nullptr));
  check(avcodec_parameters_from_context(video_stream->codecpar, c),
        "cannot set up the video stream");
  video_stream->time_base = c->time_base;
  video_stream->avg_frame_rate = c->framerate;
  video_stream->r_frame_rate = c->framerate;

  picture.reset(allocated(av_frame_alloc()));
  picture->format = c->pix_fmt;
  picture->width = c->width;
  picture->height = c->height;
  check(av_frame_get_buffer(picture.get(), 0), "cannot make the video's picture");
  if (is_indexed(settings.container)) {
    // Black, colour 0, and the palette, as 0xAARRGGBB.
    std::memset(picture->data[0], 0, static_cast<std::size_t>(picture->linesize[0]) * c->height);
    auto* palette = reinterpret_cast<std::uint32_t*>(picture->data[1]);
    std::fill(palette, palette + 256, 0xff000000u);
    for (std::size_t n = 0; n < settings.palette.size(); ++n) {
      palette[n] = 0xff000000u | settings.palette[n];
    }
    return;
  }
  // Black in limited range.
  std::memset(picture->data[0], 16, static_cast<std::size_t>(picture->linesize[0]) * c->height);
  for (int p = 1; p < 3; ++p) {
    std::memset(picture->data[p], 128,
                static_cast<std::size_t>(picture->linesize[p]) * c->height / 2);
  }
}

void VideoEncoder::State::set_up_yuv(AVCodecContext* c, AVDictionary** options) {
  c->pix_fmt = AV_PIX_FMT_YUV420P;
  c->gop_size = 2 * settings.fps;  // a key frame every 2 s keeps seeking quick
  // x264's own choice is 1.5 threads a core. Beyond 8 its frame threads wait on its serial
  // steps rather than run (no faster here on 15 cores), and each holds about 18 MB of frames.
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  c->thread_count = std::min(8, cores * 3 / 2 + 1);
  c->color_range = AVCOL_RANGE_MPEG;
  c->color_primaries = AVCOL_PRI_BT709;
  c->color_trc = AVCOL_TRC_BT709;
  c->colorspace = AVCOL_SPC_BT709;
  // The chroma planes are area averages of 2x2 luma pixels: their samples sit at the centre.
  c->chroma_sample_location = AVCHROMA_LOC_CENTER;
  if (settings.container == VideoContainer::WebM) {
    // VP9 costs many times what H.264 does; its realtime mode at its quickest speed keeps a
    // whole run near 2.5x real time, at constant quality.
    c->bit_rate = 0;
    av_dict_set(options, "crf", "30", 0);
    av_dict_set(options, "deadline", "realtime", 0);
    av_dict_set(options, "cpu-used", "8", 0);
    av_dict_set(options, "row-mt", "1", 0);
    av_dict_set(options, "tile-columns", "2", 0);
  } else {
    // Flat colours with hard edges: a fast preset at high quality gives a small file. What
    // limits the speed is less the work per block than the encoder's serial steps, which keep
    // its threads waiting: a short lookahead with fixed B-frame placement and the quickest
    // sub-pixel search nearly halve the time of the plain preset (about 10 s instead of 18 s
    // for the whole demo on 15 cores) for the same file size.
    av_dict_set(options, "preset", "veryfast", 0);
    av_dict_set(options, "crf", "18", 0);
    av_dict_set(options, "x264-params", "rc-lookahead=5:b-adapt=0:subme=1", 0);
  }
}

void VideoEncoder::State::set_up_indexed(AVCodecContext* c) {
  c->pix_fmt = AV_PIX_FMT_PAL8;
  if (settings.container != VideoContainer::Gif) {
    // ZMBV sends the blocks that changed, deflated, and a whole picture at each key frame:
    // one every 2 s keeps seeking quick for what a key frame of flat colours costs. Its block
    // search and zlib are what cost: a search 2 pixels each way at zlib's default level takes
    // a quarter of the time of its own defaults (8 pixels, level 9) for 1.3 times the bytes,
    // which beside the sound's are few.
    c->keyint_min = 2 * settings.fps;
    c->me_range = 2;
    c->compression_level = 6;
    return;
  }
  // The GIF muxer counts in hundredths of a second. The encoder sends only the rectangle that
  // changed, with the unchanged pixels in it transparent, against the one palette in the
  // file's header.
  c->time_base = {1, 100};
  c->framerate = {std::min(settings.fps, kGifMostFps), 1};
  gif_last.resize(static_cast<std::size_t>(c->width) * c->height);
}

void VideoEncoder::State::open_audio() {
  const AVCodec* codec = find_encoder(audio_encoder_name(settings.container));
  audio.reset(allocated(avcodec_alloc_context3(codec)));
  AVCodecContext* c = audio.get();
  c->sample_fmt = pick_sample_format(codec);
  c->sample_rate = settings.sample_rate;
  av_channel_layout_default(&c->ch_layout, 1);
  c->bit_rate = 128000;
  c->time_base = {1, settings.sample_rate};
  if (format->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  check(avcodec_open2(c, codec, nullptr), "cannot open the audio encoder");
  if (c->frame_size > 0) audio_frame_size = c->frame_size;

  audio_stream = allocated(avformat_new_stream(format.get(), nullptr));
  check(avcodec_parameters_from_context(audio_stream->codecpar, c),
        "cannot set up the sound stream");
  audio_stream->time_base = c->time_base;

  sound.reset(allocated(av_frame_alloc()));
}

void VideoEncoder::State::encode(AVCodecContext* context, AVStream* stream, const AVFrame* frame) {
  check(avcodec_send_frame(context, frame), "cannot encode " + settings.name);
  for (;;) {
    const int received = avcodec_receive_packet(context, packet.get());
    if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return;
    check(received, "cannot encode " + settings.name);
    if (context == audio.get() && settings.container == VideoContainer::WebM) {
      // Opus's packets start 312 samples early, its pre-skip, which the track's codec delay
      // tells players to take off every block's time and to skip: the blocks carry their
      // time with the delay on, so that the first sample kept plays with the first frame.
      packet->pts += context->initial_padding;
      packet->dts += context->initial_padding;
    }
    av_packet_rescale_ts(packet.get(), context->time_base, stream->time_base);
    packet->stream_index = stream->index;
    check(av_interleaved_write_frame(format.get(), packet.get()), "cannot write " + settings.name);
  }
}

void VideoEncoder::State::lead_in_sound() {
  // A player that ignores the edit lists shows the first picture after x264's reorder delay
  // (two frames with its B-frames) and plays the first sample after the AAC encoder's delay
  // (1024 samples): 33 ms against 21 at 60 frames a second. Silence before the first sample
  // makes the sound's delay the pictures' too; the edit lists trim it with the encoder's, so
  // for every other player nothing changes. Above 93 frames a second two frames are shorter
  // than the encoder's delay, and the sound stays ahead by the difference.
  const std::int64_t pictures_delay =
      av_rescale(video->has_b_frames, settings.sample_rate, settings.fps);
  const std::int64_t lead = pictures_delay - audio->initial_padding;
  if (lead <= 0) return;
  samples = -lead;
  pending.assign(static_cast<std::size_t>(lead), 0);
}

void VideoEncoder::State::encode_audio_frame(const std::int16_t* data, int count) {
  AVFrame* frame = sound.get();
  av_frame_unref(frame);
  frame->format = audio->sample_fmt;
  frame->sample_rate = audio->sample_rate;
  frame->nb_samples = count;
  check(av_channel_layout_copy(&frame->ch_layout, &audio->ch_layout), "cannot encode the sound");
  check(av_frame_get_buffer(frame, 0), "cannot encode the sound");
  if (audio->sample_fmt == AV_SAMPLE_FMT_FLTP || audio->sample_fmt == AV_SAMPLE_FMT_FLT) {
    auto* out = reinterpret_cast<float*>(frame->data[0]);
    for (int i = 0; i < count; ++i) out[i] = static_cast<float>(data[i]) / 32768.0f;
  } else {
    std::memcpy(frame->data[0], data, static_cast<std::size_t>(count) * sizeof(std::int16_t));
  }
  frame->pts = samples;
  samples += count;
  encode(audio.get(), audio_stream, frame);
}

VideoEncoder::VideoEncoder(const std::string& path, const VideoSettings& settings)
    : m_state(std::make_unique<State>()) {
  State& s = *m_state;
  s.path = path;
  s.settings = settings;
  // Failures come back as error codes and reach the user in one line of ours; the libraries'
  // own chatter on stderr would only clutter it.
  av_log_set_level(AV_LOG_QUIET);
  errno = 0;
  const char* format_name = settings.container == VideoContainer::Mp4 ? "mp4"
                            : settings.container == VideoContainer::Matroska ||
                                    settings.container == VideoContainer::MatroskaStream
                                ? "matroska"
                            : settings.container == VideoContainer::WebM ? "webm"
                            : settings.container == VideoContainer::Avi  ? "avi"
                                                                         : "gif";
  AVFormatContext* format = nullptr;
  check(avformat_alloc_output_context2(&format, nullptr, format_name, path.c_str()),
        "cannot set up " + settings.name);
  s.format.reset(format);
  s.packet.reset(allocated(av_packet_alloc()));
  s.open_video();
  if (settings.container != VideoContainer::Gif) s.open_audio();
  if (settings.container == VideoContainer::Mp4) s.lead_in_sound();
  check(avio_open(&format->pb, path.c_str(), AVIO_FLAG_WRITE), "cannot write " + settings.name);
  AVDictionary* options = nullptr;
  if (settings.container == VideoContainer::Mp4) {
    // The index goes to the front, so players can start before the whole file has arrived;
    // the edit lists that trim the encoders' delays count in samples, not milliseconds, so
    // the sound starts and ends with the pictures to the sample.
    av_dict_set(&options, "movflags", "+faststart", 0);
    av_dict_set_int(&options, "movie_timescale", settings.sample_rate, 0);
  }
  if (settings.container == VideoContainer::Matroska ||
      settings.container == VideoContainer::MatroskaStream ||
      settings.container == VideoContainer::WebM) {
    // Matroska's muxer draws its segment and track ids at random and names its own version;
    // bit-exact, it derives them from the content, so the same run gives the same file.
    format->flags |= AVFMT_FLAG_BITEXACT;
  }
  const int written = avformat_write_header(format, &options);
  av_dict_free(&options);
  check(written, "cannot write " + settings.name);
}

VideoEncoder::~VideoEncoder() = default;

PicturePlanes VideoEncoder::picture() {
  AVFrame* frame = m_state->picture.get();
  // The encoder may still hold the last picture; this copies it then, keeping its content.
  check(av_frame_make_writable(frame), "cannot make the video's picture");
  return {{frame->data[0], frame->data[1], frame->data[2]},
          {frame->linesize[0], frame->linesize[1], frame->linesize[2]}};
}

bool VideoEncoder::State::gif_takes(std::int64_t start) {
  if (start < 0) return false;
  const int width = picture->width;
  bool same = gif_last_start >= 0;
  for (int y = 0; y < picture->height; ++y) {
    const std::uint8_t* row =
        picture->data[0] + static_cast<std::ptrdiff_t>(y) * picture->linesize[0];
    std::uint8_t* last = gif_last.data() + static_cast<std::size_t>(y) * width;
    if (same && std::memcmp(row, last, width) == 0) continue;
    same = false;
    std::memcpy(last, row, width);
  }
  if (same) return false;
  gif_last_start = start;
  return true;
}

void VideoEncoder::add_frame() {
  State& s = *m_state;
  const std::int64_t index = s.frames++;
  if (s.settings.container == VideoContainer::Gif) {
    const std::int64_t start = gif_frame_start(index, s.settings.fps);
    if (!s.gif_takes(start)) return;
    s.picture->pts = start;
  } else {
    s.picture->pts = index;
  }
  s.encode(s.video.get(), s.video_stream, s.picture.get());
}

void VideoEncoder::add_audio(std::span<const std::int16_t> samples) {
  State& s = *m_state;
  if (!s.audio) return;
  s.pending.insert(s.pending.end(), samples.begin(), samples.end());
  const int size = s.audio_frame_size;
  std::size_t used = 0;
  for (; s.pending.size() - used >= static_cast<std::size_t>(size); used += size) {
    s.encode_audio_frame(s.pending.data() + used, size);
  }
  s.pending.erase(s.pending.begin(), s.pending.begin() + static_cast<std::ptrdiff_t>(used));
}

void VideoEncoder::finish() {
  State& s = *m_state;
  if (!s.pending.empty()) {
    constexpr int kAnySize = AV_CODEC_CAP_SMALL_LAST_FRAME | AV_CODEC_CAP_VARIABLE_FRAME_SIZE;
    if (!(s.audio->codec->capabilities & kAnySize)) {
      // The encoder takes whole frames only: the last one is padded with silence.
      s.pending.resize(static_cast<std::size_t>(s.audio_frame_size), 0);
    }
    s.encode_audio_frame(s.pending.data(), static_cast<int>(s.pending.size()));
    s.pending.clear();
  }
  if (s.audio) s.encode(s.audio.get(), s.audio_stream, nullptr);
  s.encode(s.video.get(), s.video_stream, nullptr);
  if (s.settings.container == VideoContainer::Gif && s.gif_last_start >= 0) {
    // The last picture lasts to the end of the run; the muxer times every other one by the
    // start of the next.
    const std::int64_t rest = gif_run_end(s.frames, s.settings.fps) - s.gif_last_start;
    check(av_opt_set_int(s.format->priv_data, "final_delay", std::max<std::int64_t>(2, rest), 0),
          "cannot write " + s.settings.name);
  }
  check(av_write_trailer(s.format.get()), "cannot write " + s.settings.name);
  check(avio_closep(&s.format->pb), "cannot write " + s.settings.name);
  // The palette's 16 colours, not the muxer's 256 (the rest black).
  if (s.settings.container == VideoContainer::Gif) {
    shrink_gif_colour_table(s.path, static_cast<int>(s.settings.palette.size()), s.settings.name);
  }
}

std::int64_t VideoEncoder::frames() const {
  return m_state->frames;
}

std::int64_t VideoEncoder::samples() const {
  return m_state->samples + static_cast<std::int64_t>(m_state->pending.size());
}

}  // namespace kelmori

// SPDX-License-Identifier: MIT
#include "host/recorders/video/video_recorder.h"

#include <algorithm>
#include <optional>

#include "demo/scenes.h"
#include "host/command_line/record_target.h"
#include "host/command_line/video_size_check.h"
#include "host/recorders/shared/out_of_memory.h"
#include "host/recorders/shared/progress.h"
#include "host/recorders/shared/recording_run.h"
#include "host/recorders/shared/staged_file.h"
#include "host/recorders/video/indexed_painter.h"
#include "host/recorders/video/video_module.h"
#include "host/recorders/video/video_painter.h"
#include "host/signals/interrupt.h"
#include "host/stderr/silenced_stderr.h"
#include "host/virtual_time/frame_span.h"
#include "host/virtual_time/tone_stream.h"
#include "host/virtual_time/virtual_machine.h"
#include "runtime/runtime.h"

namespace kelmori {
namespace {

// An AVI holds the largest mode, 640x480, in which the others fit in whole multiples of their
// pixels (320x200 doubled, the 640x400 text screen as it is); a GIF fills 640x480, which
// shows the 640x480 mode pixel for pixel.
PictureSize default_size(VideoContainer container) {
  if (is_indexed(container)) return {640, 480};
  return kDefaultVideoSize;
}

// What --size makes of the video: the native pixels in an AVI or the stream.
std::optional<PictureSize> chosen_size(const Options& options, VideoContainer container) {
  if (container == VideoContainer::Avi || container == VideoContainer::MatroskaStream) {
    return std::nullopt;
  }
  return options.size.value_or(default_size(container));
}

// A call into the encoder. x264 says on standard error itself that an allocation of its own
// failed, before its error comes back (as std::bad_alloc): the one line the user reads is ours.
template <typename Call>
auto quietly(Call&& call) {
  SilencedStderr quiet;
  return call();
}

// Records the run into `file`, staged for `path`, or with no file into standard output.
int record_into(StagedFile* file, const VideoModule& module, const Options& options,
                const std::string& path, VideoContainer container) {
  const PictureSize size = options.size.value_or(default_size(container));
  const ToneSettings tone = options.tone();
  const std::string name = file ? path : kStandardOutputText;
  const std::unique_ptr<VideoSink> encoder = quietly([&] {
    return module.open(file ? file->path() : "pipe:1",
                       {.container = container,
                        .width = size.width,
                        .height = size.height,
                        .fps = options.fps,
                        .sample_rate = tone.sample_rate,
                        .name = name,
                        .palette = packed_palette(look_palette(options.look))});
  });
  // ZMBV and GIF take the palette's colour numbers, the others YUV scaled sharply.
  std::optional<IndexedPainter> indexed;
  std::optional<VideoPainter> yuv;
  if (container == VideoContainer::Avi || container == VideoContainer::MatroskaStream) {
    indexed.emplace(size.width, size.height, IndexedPainter::Placement::WholeMultiples);
  } else if (container == VideoContainer::Gif) {
    indexed.emplace(size.width, size.height, IndexedPainter::Placement::Fill);
  } else {
    yuv.emplace(size.width, size.height, options.look);
  }
  ToneStream sound(tone);
  // With --from the video covers that moment on, from the frame whose slot holds it, its
  // sound from that frame's sample. At a --speed the demo's frames fill the video's as
  // held_frames() says, and the tune plays at the speed.
  const PlaySpeed speed = options.speed;
  const std::int64_t first =
      held_frames(first_frame_from(options.from.value_or(0), options.fps), speed).first;
  const std::int64_t first_sample = sample_of_frame(first, options.fps, tone.sample_rate);
  const auto seconds = [&](std::int64_t frames) { return double(frames) / options.fps; };
  // The stream's reader, ffmpeg or a player, may well draw its own progress on the terminal:
  // a bar redrawn beside it would fight it, so the stream says its one summary line.
  const ProgressStyle style =
      file || options.quiet ? progress_style(options.quiet) : ProgressStyle::Summary;
  Progress progress(style, name,
                    (recording_seconds(options.to) -
                     seconds(first_frame_from(options.from.value_or(0), options.fps))) /
                        speed.value());
  // The tune's changes as the video plays them.
  std::vector<ToneChange> played_scratch;
  const auto played =
      [&](const std::vector<ToneChange>& changes) -> const std::vector<ToneChange>& {
    if (speed.normal()) return changes;
    played_scratch = played_changes(changes, speed);
    return played_scratch;
  };
  // The sound up to sample `end`, less what comes before the first frame's.
  const auto add_audio_until = [&](const std::vector<ToneChange>& changes, std::int64_t end) {
    const std::int64_t from = sound.rendered();
    const std::span<const std::int16_t> samples = sound.render_until(changes, end);
    const auto skip = static_cast<std::size_t>(std::clamp<std::int64_t>(
        first_sample - from, 0, static_cast<std::int64_t>(samples.size())));
    if (skip < samples.size()) quietly([&] { encoder->add_audio(samples.subspan(skip)); });
  };

  VirtualMachine* running = nullptr;
  VirtualMachine machine(
      // With --to the run ends there, the video with the last frame before it.
      recording_run(options), [&](std::int64_t index, const FrameView& view) {
        throw_if_interrupted();
        const HeldFrames held = held_frames(index, speed);
        if (held.first < first || held.first == held.end) return;
        // A frame is never skipped; should one be, the picture before stands in for it.
        while (encoder->frames() < held.first - first) quietly([&] { encoder->add_frame(); });
        if (indexed) {
          indexed->paint(view, encoder->picture());
        } else {
          yuv->paint(view, encoder->picture());
        }
        while (encoder->frames() < held.end - first) quietly([&] { encoder->add_frame(); });
        // The sound as far as no tone change can come any more: changes only ever come at
        // the machine's present moment.
        const std::int64_t settled =
            sample_at(speed.played(running->now()), tone.sample_rate) - kToneSynthDelay;
        if (settled > sound.rendered()) add_audio_until(played(running->tone_changes()), settled);
        progress.update(seconds(encoder->frames()));
      });
  running = &machine;
  Runtime runtime(machine);
  const int exit_code = runtime.run(title_sequence);
  throw_if_interrupted();
  // The sound ends with the last frame, to the sample.
  const std::int64_t end =
      sample_of_frame(first + encoder->frames(), options.fps, tone.sample_rate);
  add_audio_until(played(machine.tone_changes()), std::max(end, sound.rendered()));
  quietly([&] { encoder->finish(); });
  if (file) file->commit();
  progress.finish(frames_recorded(encoder->frames(), options.fps), seconds(encoder->frames()));
  return exit_code;
}

}  // namespace

int record_to_video(const Options& options, const std::string& path, VideoContainer container) {
  // Before anything is written: without the encoder there is nothing to record with.
  const VideoModule& module = []() -> const VideoModule& {
    try {
      return VideoModule::load();
    } catch (const std::bad_alloc&) {
      throw std::runtime_error(not_enough_memory("video module, kelmori-video.so, to load", {}));
    }
  }();
  InterruptGuard interrupts;
  if (container == VideoContainer::MatroskaStream) {
    try {
      return record_into(nullptr, module, options, path, container);
    } catch (const std::bad_alloc&) {
      throw std::runtime_error(not_enough_memory("video", chosen_size(options, container)));
    }
  }
  StagedFile file(path);
  try {
    return record_into(&file, module, options, path, container);
  } catch (const std::bad_alloc&) {
    throw_if_interrupted();
    throw std::runtime_error(
        file.failure(not_enough_memory("video", chosen_size(options, container))));
  } catch (const std::runtime_error& failure) {
    // A write cut short by the signal ends by the signal, not as a failure of its own.
    throw_if_interrupted();
    throw std::runtime_error(file.failure(failure.what()));
  }
}

}  // namespace kelmori

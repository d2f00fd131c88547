#include "host/video/video_recorder.h"

#include <algorithm>
#include <optional>

#include "demo/scenes.h"
#include "host/record/progress.h"
#include "host/record/staged_file.h"
#include "host/signals/interrupt.h"
#include "host/video/indexed_painter.h"
#include "host/video/video_module.h"
#include "host/video/video_painter.h"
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
  return {1440, 1080};
}

}  // namespace

int record_to_video(const Options& options, const std::string& path, VideoContainer container) {
  // Before anything is written: without the encoder there is nothing to record with.
  const VideoModule& module = VideoModule::load();
  InterruptGuard interrupts;
  StagedFile file(path);
  const PictureSize size = options.size.value_or(default_size(container));
  const ToneSettings tone = options.tone();
  const std::unique_ptr<VideoSink> encoder = module.open(
      file.path(), {container, size.width, size.height, options.fps, tone.sample_rate, path});
  // ZMBV and GIF take the palette's colour numbers, the others YUV scaled sharply.
  std::optional<IndexedPainter> indexed;
  std::optional<VideoPainter> yuv;
  if (container == VideoContainer::Avi) {
    indexed.emplace(size.width, size.height, IndexedPainter::Placement::WholeMultiples);
  } else if (container == VideoContainer::Gif) {
    indexed.emplace(size.width, size.height, IndexedPainter::Placement::Fill);
  } else {
    yuv.emplace(size.width, size.height);
  }
  ToneStream sound(tone);
  Progress progress(progress_style(options.quiet), path, recording_seconds(options.to));
  const auto seconds = [&](std::int64_t frames) { return double(frames) / options.fps; };

  VirtualMachine* running = nullptr;
  VirtualMachine machine(
      // With --to the run ends there, the video with the last frame before it.
      {options.fps, system_ticks_at(options.start_seconds), options.keys, 0, 0, options.to},
      [&](std::int64_t index, const FrameView& view) {
        throw_if_interrupted();
        // A frame is never skipped; should one be, the picture before stands in for it.
        while (encoder->frames() < index) encoder->add_frame();
        if (indexed) {
          indexed->paint(view, encoder->picture());
        } else {
          yuv->paint(view, encoder->picture());
        }
        encoder->add_frame();
        // The sound as far as no tone change can come any more: changes only ever come at
        // the machine's present moment.
        const std::int64_t settled = sample_at(running->now(), tone.sample_rate) - kToneSynthDelay;
        if (settled > sound.rendered()) {
          encoder->add_audio(sound.render_until(running->tone_changes(), settled));
        }
        progress.update(seconds(encoder->frames()));
      });
  running = &machine;
  Runtime runtime(machine);
  const int exit_code = runtime.run(title_sequence);
  throw_if_interrupted();
  // The sound ends with the last frame, to the sample.
  const std::int64_t end =
      (encoder->frames() * tone.sample_rate * 2 + options.fps) / (2 * std::int64_t{options.fps});
  encoder->add_audio(sound.render_until(machine.tone_changes(), std::max(end, sound.rendered())));
  encoder->finish();
  file.commit();
  progress.finish(seconds(encoder->frames()));
  return exit_code;
}

}  // namespace kelmori

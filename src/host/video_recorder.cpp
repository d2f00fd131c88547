/*
 * Runs the demo on virtual time and encodes each frame with a matching stretch of silence into a
 * staged file. The machine calls the sink as its clock advances, and the file is committed only
 * once the encoder has finished.
 */
#include "host/video_recorder.h"

#include <vector>

#include "demo/scenes.h"
#include "host/interrupt.h"
#include "host/progress.h"
#include "host/staged_file.h"
#include "host/video_painter.h"
#include "host/virtual_machine.h"
#include "runtime/runtime.h"

namespace kelmori {

int record_to_video(const Options& options, const std::string& path, VideoContainer container) {
  InterruptGuard interrupts;
  StagedFile file(path);
  const PictureSize size = options.size.value_or(PictureSize{1440, 1080});
  VideoSettings settings{container, size.width, size.height, options.fps, 48000};
  VideoEncoder encoder(file.path(), settings);
  VideoPainter painter(size.width, size.height);
  Progress progress(progress_style(options.quiet), path, kDemoSeconds);
  const double fps = options.fps;
  std::vector<std::int16_t> silence;

  VirtualMachine machine(
      {options.fps, system_ticks_at(options.start_seconds), options.keys},
      [&](std::int64_t index, const FrameView& view) {
        throw_if_interrupted();
        // A frame is never skipped; should one be, the picture before stands in for it.
        while (encoder.frames() < index) encoder.add_frame();
        painter.paint(view, encoder.picture());
        encoder.add_frame();
        // Taking the end from the total frame count keeps rounding from building up: at 36 fps the
        // first three frames get 1333, 1333 and 1334 samples, 4000 in all.
        const std::int64_t audio_end = encoder.frames() * settings.sample_rate / options.fps;
        silence.assign(static_cast<std::size_t>(audio_end - encoder.samples()), 0);
        encoder.add_audio(silence);
        progress.update(static_cast<double>(encoder.frames()) / fps);
      });
  Runtime runtime(machine);
  const int exit_code = runtime.run(title_sequence);
  // Catches an interrupt that came after the last frame, before the file is completed and
  // committed.
  throw_if_interrupted();
  encoder.finish();
  file.commit();
  progress.finish(static_cast<double>(encoder.frames()) / fps);
  return exit_code;
}

}  // namespace kelmori

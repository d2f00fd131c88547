// SPDX-License-Identifier: MIT
#include "host/recorders/picture/picture_recorder.h"

#include <cstdio>
#include <stdexcept>
#include <vector>

#include "demo/scenes.h"
#include "host/recorders/shared/out_of_memory.h"
#include "host/recorders/shared/png_writer.h"
#include "host/recorders/shared/progress.h"
#include "host/recorders/shared/staged_file.h"
#include "host/scaling/look_scaler.h"
#include "host/signals/interrupt.h"
#include "host/virtual_time/frame_span.h"
#include "host/virtual_time/virtual_machine.h"
#include "runtime/runtime.h"

namespace kelmori {
namespace {

// Leaves the demo's run once the picture is written.
struct PictureTaken {};

void write_scaled(const std::string& path, const FrameView& view, PictureSize size, Look look) {
  const std::vector<std::uint8_t> rgb =
      look_picture_rgb(view.pixels, view.width, view.height, size.width, size.height, look);
  write_rgb_png(path, size.width, size.height, rgb.data());
}

}  // namespace

// The frame callback writes the picture and leaves the run by throwing PictureTaken, so success is
// the catch below. A run that returns normally ended before the wanted frame, and falls through to
// the error at the bottom.
int record_picture(const Options& options, const std::string& path) {
  // Declared before the staged file and so destroyed after it: the guard is still in place while
  // the temporary file is removed.
  InterruptGuard interrupts;
  StagedFile file(path);
  // In timer counts, hence the divisions by kTimerHz below; without --at it is 0, the start of the
  // run.
  const std::int64_t at = options.at.value_or(0);
  // The frame on view at that moment: the one whose slot holds it.
  const std::int64_t wanted = first_frame_from(at, options.fps);
  const double fps = options.fps;
  Progress progress(progress_style(options.quiet), path, static_cast<double>(at) / kTimerHz);

  VirtualMachine machine({.fps = options.fps,
                          .start_time_of_day = system_ticks_at(options.start_seconds),
                          .keys = options.keys},
                         [&](std::int64_t index, const FrameView& view) {
                           // Asked at each frame, also at those before the wanted one, so that a
                           // long run up to --at can be stopped.
                           throw_if_interrupted();
                           progress.update(static_cast<double>(index) / fps);
                           if (index < wanted) return;
                           try {
                             // With --size the picture becomes scaled RGB; without it the page
                             // goes out as it is, as palette indices.
                             if (options.size) {
                               write_scaled(file.path(), view, *options.size, options.look);

                             } else {
                               write_png(file.path(), view);
                             }
                           } catch (const std::runtime_error& error) {
                             // The writer's message names the temporary file; failure() puts the
                             // target there. It also looks at that file's size, so it has to run
                             // before the file is removed. std::bad_alloc is no runtime_error and
                             // goes on to the handler below.
                             throw std::runtime_error(file.failure(error.what()));
                           }
                           throw PictureTaken{};
                         });
  Runtime runtime(machine);
  try {
    runtime.run(title_sequence);
  } catch (const PictureTaken&) {
    // The write has returned by now, so the file is complete when it takes the target's place.
    file.commit();
    char recorded[64];
    std::snprintf(recorded, sizeof recorded, "the picture at %g s",
                  static_cast<double>(at) / kTimerHz);
    progress.finish(recorded, static_cast<double>(at) / kTimerHz);
    return 0;
  } catch (const std::bad_alloc&) {
    // An interrupt that came in meanwhile wins over the memory error.
    throw_if_interrupted();
    throw std::runtime_error(file.failure(not_enough_memory("picture", options.size)));
  }
  throw_if_interrupted();
  char why[128];
  std::snprintf(why, sizeof why, "the demo ends at %.2f s, before --at %.2f s",
                static_cast<double>(machine.now()) / kTimerHz, static_cast<double>(at) / kTimerHz);
  throw std::runtime_error(std::string("no picture written: ") + why);
}

}  // namespace kelmori

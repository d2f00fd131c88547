// SPDX-License-Identifier: MIT
#include "host/recorders/folder/folder_recorder.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <span>
#include <stdexcept>

#include "demo/scenes.h"
#include "host/recorders/folder/wav_writer.h"
#include "host/recorders/shared/out_of_memory.h"
#include "host/recorders/shared/png_writer.h"
#include "host/recorders/shared/progress.h"
#include "host/recorders/shared/recording_run.h"
#include "host/recorders/shared/staged_folder.h"
#include "host/signals/interrupt.h"
#include "host/virtual_time/frame_span.h"
#include "host/virtual_time/tone_stream.h"
#include "host/virtual_time/virtual_machine.h"
#include "runtime/runtime.h"
#include "runtime/tone_synth.h"

namespace kelmori {
namespace {

constexpr const char* kAudioFileName = "audio.wav";

}  // namespace

std::string frame_file_name(std::int64_t index) {
  char name[32];
  std::snprintf(name, sizeof name, "frame-%06lld.png", static_cast<long long>(index));
  return name;
}

int record_to_folder(const Options& options, const std::string& folder) {
  // A signal from here on leaves nothing: the staged folder is removed as the run unwinds.
  InterruptGuard interrupts;
  StagedFolder staged(folder);
  const std::filesystem::path& base = staged.path();
  // With --from the recording covers that moment on: its first frame, numbered 0, is the one
  // whose slot holds the moment, and its sound starts with that frame. At a --speed the
  // demo's frames fill the recording's as held_frames() says, and the tune plays at the speed.
  const PlaySpeed speed = options.speed;
  const std::int64_t first = first_frame_from(options.from.value_or(0), options.fps);
  const std::int64_t first_held = held_frames(first, speed).first;
  const double skipped = static_cast<double>(first) / options.fps;
  try {
    Progress progress(progress_style(options.quiet), folder,
                      recording_seconds(options.to) - skipped);
    // With --to the run ends there: the frames before it, the sound to their end.
    VirtualMachine machine(recording_run(options), [&](std::int64_t index, const FrameView& view) {
      throw_if_interrupted();
      if (index < first) return;
      const HeldFrames held = held_frames(index, speed);
      for (std::int64_t k = held.first; k < held.end; ++k) {
        const std::filesystem::path path = base / frame_file_name(k - first_held);
        if (k == held.first) {
          write_png(path.string(), view);
        } else {
          std::filesystem::copy_file(base / frame_file_name(held.first - first_held), path);
        }
      }
      progress.update(static_cast<double>(index - first + 1) / options.fps);
    });
    Runtime runtime(machine);
    const int exit_code = runtime.run(title_sequence);
    throw_if_interrupted();
    // The sound of the run on the frames' clock, from the first frame's sample to the end of
    // the last frame: as long as the frames, as in a video.
    const ToneSettings tone = options.tone();
    const std::int64_t frames = held_frames(machine.frames_emitted() - 1, speed).end;
    ToneStream stream(tone);
    const std::span<const std::int16_t> whole = stream.render_until(
        speed.normal() ? machine.tone_changes() : played_changes(machine.tone_changes(), speed),
        sample_of_frame(frames, options.fps, tone.sample_rate));
    const std::span<const std::int16_t> sound =
        whole.subspan(static_cast<std::size_t>(std::min<std::int64_t>(
            sample_of_frame(first_held, options.fps, tone.sample_rate), std::ssize(whole))));
    write_wav((base / kAudioFileName).string(), sound, tone.sample_rate);
    throw_if_interrupted();
    staged.commit();
    progress.finish(frames_recorded(frames - first_held, options.fps),
                    static_cast<double>(frames - first_held) / options.fps);
    return exit_code;
  } catch (const Interrupted&) {
    throw;
  } catch (const std::bad_alloc&) {
    throw_if_interrupted();
    throw std::runtime_error(not_enough_memory("recording", std::nullopt) +
                             "; the partial recording was removed");
  } catch (const std::exception& failure) {
    // A write cut short by the signal ends by the signal, not as a failure of its own.
    throw_if_interrupted();
    throw std::runtime_error(staged.naming_target(failure.what()) +
                             "; the partial recording was removed");
  }
}

}  // namespace kelmori

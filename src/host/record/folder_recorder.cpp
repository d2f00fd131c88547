#include "host/record/folder_recorder.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "demo/scenes.h"
#include "host/record/png_writer.h"
#include "host/record/wav_writer.h"
#include "host/recording/frame_span.h"
#include "host/recording/progress.h"
#include "host/signals/interrupt.h"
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
  namespace fs = std::filesystem;
  std::error_code error;
  const bool created = fs::create_directories(folder, error);
  if (error || !fs::is_directory(folder)) {
    // An existing file says "File exists" or "Not a directory" only.
    std::error_code ignored;
    const bool in_the_way = fs::exists(folder, ignored) && !fs::is_directory(folder, ignored);
    throw std::runtime_error(
        "cannot create the folder " + folder + ": " +
        (in_the_way || !error ? "a file of that name is in the way" : error.message()));
  }
  const fs::path base(folder);
  InterruptGuard interrupts;
  // With --from the recording covers that moment on: its first frame, numbered 0, is the one
  // whose slot holds the moment, and its sound starts with that frame.
  const std::int64_t first = first_frame_from(options.from.value_or(0), options.fps);
  const double skipped = static_cast<double>(first) / options.fps;
  // Frames begun so far, the one being written included: a recording that fails or is
  // interrupted part-way removes them again rather than leave a partial recording behind.
  std::int64_t begun = 0;
  bool audio_begun = false;
  try {
    Progress progress(progress_style(options.quiet), folder,
                      recording_seconds(options.to) - skipped);
    // With --to the run ends there: the frames before it, the sound to their end.
    VirtualMachine machine(
        {options.fps, system_ticks_at(options.start_seconds), options.keys, 0, 0, options.to},
        [&](std::int64_t index, const FrameView& view) {
          throw_if_interrupted();
          if (index < first) return;
          begun = index - first + 1;
          write_png((base / frame_file_name(index - first)).string(), view);
          progress.update(static_cast<double>(begun) / options.fps);
        });
    Runtime runtime(machine);
    const int exit_code = runtime.run(title_sequence);
    throw_if_interrupted();
    // The sound of the run, from its start (or the first frame's) to its end, on the frames'
    // clock.
    const ToneSettings tone = options.tone();
    audio_begun = true;
    std::vector<std::int16_t> sound =
        render_tone_changes(machine.tone_changes(), machine.now(), tone);
    const auto from_sample = static_cast<std::ptrdiff_t>(std::min<std::int64_t>(
        sample_of_frame(first, options.fps, tone.sample_rate), std::ssize(sound)));
    sound.erase(sound.begin(), sound.begin() + from_sample);
    write_wav((base / kAudioFileName).string(), sound, tone.sample_rate);
    throw_if_interrupted();
    progress.finish(static_cast<double>(machine.frames_emitted()) / options.fps - skipped);
    return exit_code;
  } catch (const std::exception& failure) {
    for (std::int64_t index = 0; index < begun; ++index) {
      fs::remove(base / frame_file_name(index), error);
    }
    if (audio_begun && fs::is_regular_file(base / kAudioFileName, error)) {
      fs::remove(base / kAudioFileName, error);
    }
    if (created) fs::remove(base, error);  // only when nothing else is in it
    // A write cut short by the signal ends by the signal, not as a failure of its own.
    throw_if_interrupted();
    throw std::runtime_error(std::string(failure.what()) + "; the partial recording was removed");
  }
}

}  // namespace kelmori

// SPDX-License-Identifier: MIT
#include "recorded_picture.h"

#include <filesystem>
#include <stdexcept>

#include "command_line.h"
#include "demo/scenes.h"
#include "host/command_line/options.h"
#include "host/recorders/shared/png_writer.h"
#include "host/virtual_time/virtual_machine.h"
#include "runtime/runtime.h"

namespace kelmori::testing {
namespace {

// Plays the title sequence on a virtual 60 fps machine inside the test's process, saves the wanted
// frame as a PNG and returns the file's bytes. The frame callback throws Taken to leave the run
// once that frame is written.
struct Taken {};

}  // namespace

std::string recorded_picture(const std::string& seconds, std::int64_t start_time_of_day,
                             const std::string& scratch_path) {
  // Counted in timer ticks; the division below rounds down, so 0.51 s (30.6 frames) gives frame
  // 30.
  const std::int64_t at = parse_seconds(seconds).value();
  // The frame on view at that moment, as the picture recorder takes it.
  const std::int64_t wanted = at * 60 / kTimerHz;
  VirtualMachine machine({.fps = 60, .start_time_of_day = start_time_of_day},
                         [&](std::int64_t index, const FrameView& view) {
                           if (index < wanted) return;
                           write_png(scratch_path, view);
                           throw Taken{};
                         });
  Runtime runtime(machine);
  try {
    runtime.run(title_sequence);
  } catch (const Taken&) {
    const std::string bytes = read_file(scratch_path);
    std::filesystem::remove(scratch_path);
    return bytes;
  }
  // Reached only if the run returns before a frame numbered `wanted` or later.
  throw std::runtime_error("the run ends before " + seconds + " s");
}

}  // namespace kelmori::testing

/*
 * Runs the demo on virtual time and writes the frames it emits as numbered PNGs straight into the
 * target folder. record_to_folder makes sure that the folder exists, then gives the machine a
 * callback that names and writes each frame, and the runtime drives the machine to the end.
 */
#include "host/recorder.h"

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "demo/scenes.h"
#include "host/png_writer.h"
#include "host/virtual_machine.h"
#include "runtime/runtime.h"

namespace kelmori {

std::string frame_file_name(std::int64_t index) {
  char name[32];
  // Padding to six digits keeps the names in frame order when sorted, up to 999999; frame 7
  // becomes frame-000007.png.
  std::snprintf(name, sizeof name, "frame-%06lld.png", static_cast<long long>(index));
  return name;
}

int record_to_folder(const Options& options, const std::string& folder) {
  namespace fs = std::filesystem;
  std::error_code error;
  fs::create_directories(folder, error);
  // A folder that already exists is no error here.
  if (error || !fs::is_directory(folder)) {
    throw std::runtime_error("cannot create the folder " + folder + ": " +
                             (error ? error.message() : "a file of that name is in the way"));
  }
  const fs::path base(folder);
  VirtualMachine machine({options.fps, system_ticks_at(options.start_seconds), options.keys},
                         [&](std::int64_t index, const FrameView& view) {
                           write_png((base / frame_file_name(index)).string(), view);
                         });
  Runtime runtime(machine);
  return runtime.run(title_sequence);
}

}  // namespace kelmori

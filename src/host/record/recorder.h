#pragma once
#include <string>

#include "host/command_line/options.h"

namespace kelmori {

// Runs the demo on virtual time and writes what is on view into a folder: one PNG per frame,
// frame-000000.png onwards, and audio.wav. Returns the program's exit code; throws
// std::runtime_error when the output cannot be written.
int record_to_folder(const Options& options, const std::string& folder);

// Records what --record names: a folder of frames, one video file or one picture (see
// RecordTarget). Returns the program's exit code; throws std::runtime_error when the output
// cannot be written and Interrupted when a video or picture recording is asked to stop.
int record(const Options& options);

}  // namespace kelmori

#pragma once
#include <string>

#include "host/command_line/options.h"

namespace kelmori {

// Records what --record names: a folder of frames, one video file or one picture (see
// RecordTarget). Returns the program's exit code; throws std::runtime_error when the output
// cannot be written and Interrupted when asked to stop.
int record(const Options& options);

}  // namespace kelmori

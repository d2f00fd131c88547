// SPDX-License-Identifier: MIT
#pragma once
#include <cstdint>
#include <string>

#include "host/command_line/options.h"

namespace kelmori {

// The name of frame `index` in a folder recording: frame-000000.png onwards.
std::string frame_file_name(std::int64_t index);

// Runs the demo on virtual time and writes what is on view into a folder: one PNG per frame,
// frame-000000.png onwards, and audio.wav. Returns the program's exit code; throws
// std::runtime_error when the output cannot be written and Interrupted when asked to stop,
// having removed the files it wrote either way.
int record_to_folder(const Options& options, const std::string& folder);

}  // namespace kelmori

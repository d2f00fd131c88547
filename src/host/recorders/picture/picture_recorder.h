// SPDX-License-Identifier: MIT
#pragma once
#include <string>

#include "host/command_line/options.h"

namespace kelmori {

// Runs the demo on virtual time up to --at and writes the picture on view then into a PNG at
// `path`: the page at its native size with its pixel aspect, or scaled sharply to a 4:3
// --size. The run stops there. Returns 0; throws std::runtime_error when the run ends before
// that moment or the file cannot be written, Interrupted when asked to stop, and leaves
// nothing new under `path` then.
int record_picture(const Options& options, const std::string& path);

}  // namespace kelmori

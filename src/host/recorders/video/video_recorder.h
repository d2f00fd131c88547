// SPDX-License-Identifier: MIT
#pragma once
#include <string>

#include "host/command_line/options.h"
#include "host/recorders/video/video_sink.h"

namespace kelmori {

// Runs the demo on virtual time into one video file with its sound, at --size (default
// 1440x1080; 640x480 for an AVI or a GIF) and --fps. Returns the program's exit code. Throws
// std::runtime_error when the video cannot be written and Interrupted when asked to stop; either
// way nothing new is left under `path`, and a file that was there stays as it was.
int record_to_video(const Options& options, const std::string& path, VideoContainer container);

}  // namespace kelmori

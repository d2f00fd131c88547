// SPDX-License-Identifier: MIT
#pragma once
#include "host/command_line/options.h"
#include "host/command_line/record_target.h"

namespace kelmori {

// The size of an MP4, Matroska or WebM video without --size.
inline constexpr PictureSize kDefaultVideoSize{.width = 1440, .height = 1080};

// Checks that a video of `target` can be written at `size` and `fps` so that common players
// decode it: H.264 and VP9 in 4:2:0 need even sides (the width a multiple of 8 keeps the
// height even at 4:3), and H.264 at most what level 5.2 holds, 36,864 macroblocks a frame and
// 2,073,600 a second (above it x264 writes level 6, which many hardware decoders refuse).
// Throws std::invalid_argument with a line that names --size (or --fps) and the largest size
// that fits. `size_given` tells whether the size came from --size or is the default.
void check_video_size(RecordTarget target, PictureSize size, bool size_given, int fps);

// The largest 4:3 size, its width a multiple of 8, that H.264 level 5.2 holds at `fps`.
PictureSize largest_h264_size(int fps);

}  // namespace kelmori

// SPDX-License-Identifier: MIT
#include "host/command_line/video_size_check.h"

#include <cstdint>
#include <stdexcept>
#include <string>

#include "host/command_line/option_table.h"

namespace kelmori {
namespace {

// H.264 level 5.2's limits (ITU-T H.264, table A-1), in 16x16 macroblocks.
constexpr std::int64_t kMostMacroblocksAFrame = 36864;
constexpr std::int64_t kMostMacroblocksASecond = 2073600;

bool fits_level_5_2(PictureSize size, int fps) {
  // Sides round up to whole macroblocks: 1440x1080 takes 90 x 68 = 6,120, which is 367,200 a
  // second at 60 fps.
  const std::int64_t macroblocks = std::int64_t{(size.width + 15) / 16} * ((size.height + 15) / 16);
  return macroblocks <= kMostMacroblocksAFrame && macroblocks * fps <= kMostMacroblocksASecond;
}

std::string size_text(PictureSize size) {
  return std::to_string(size.width) + "x" + std::to_string(size.height);
}

[[noreturn]] void bad(const std::string& message) {
  throw std::invalid_argument(message);
}

bool is_h264(RecordTarget target) {
  return target == RecordTarget::Mp4 || target == RecordTarget::Matroska;
}

}  // namespace

PictureSize largest_h264_size(int fps) {
  const OptionRow& sizes = option_row(Option::Size);
  PictureSize size = sizes.largest;
  // Walking down from the table's largest size makes the first fit the largest; at the smallest
  // width the walk ends whether or not that fits.
  while (size.width > sizes.smallest.width && !fits_level_5_2(size, fps)) {
    // At 60 fps, 3432x2574 needs 215 x 161 macroblocks, 2,076,900 a second and too many; one step
    // down, 3424x2568 needs 214 x 161, or 2,067,240, and fits.
    size.width -= 8;
    size.height = size.width * 3 / 4;
  }
  return size;
}

void check_video_size(RecordTarget target, PictureSize size, bool size_given, int fps) {
  const bool yuv = target == RecordTarget::WebM || is_h264(target);
  // A width of 1444 would make the 4:3 height 1083, which is odd.
  if (yuv && size.width % 8 != 0) {
    bad(option_name(Option::Size) + " " + size_text(size) +
        " makes odd sides in a video: its width needs to be a multiple of 8, such as 960x720");
  }
  // WebM leaves here, held only to the width rule above.
  if (!is_h264(target) || fits_level_5_2(size, fps)) return;
  const std::string largest = size_text(largest_h264_size(fps));
  const std::string rate = std::to_string(fps) + " frames a second";
  const std::string why =
      " needs H.264 above level 5.2, which many players cannot decode: .mp4 "
      "and .mkv take at most ";
  if (size_given) {
    bad(option_name(Option::Size) + " " + size_text(size) + " at " + rate + why + largest +
        " at that rate, a .webm any size");
  }
  bad(option_name(Option::Fps) + " " + std::to_string(fps) + " at the default size " +
      size_text(size) + why + option_name(Option::Size) + " " + largest + " at " + rate +
      ", a .webm any size");
}

}  // namespace kelmori

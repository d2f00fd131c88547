// SPDX-License-Identifier: MIT
#include "host/recorders/shared/png_writer.h"

#include "host/recorders/shared/png_file.h"

namespace kelmori {

void write_png(const std::string& path, const FrameView& view) {
  // pHYs gives pixels per unit along each axis: a pixel aspect of w : h is h : w per unit.
  // Fast settings: the frames are flat colour, which compresses well even at level 1.
  write_png_file(path, view.width, view.height, view.pixels,
                 {PngLayout::Colours::Palette, 1, view.aspect_y, view.aspect_x, 1, false});
}

void write_rgb_png(const std::string& path, int width, int height, const std::uint8_t* rgb) {
  // One picture, smoothly shaded at its edges: worth the default compression and filters.
  write_png_file(path, width, height, rgb, {PngLayout::Colours::Rgb, 3, 1, 1, 6, true});
}

}  // namespace kelmori

// SPDX-License-Identifier: MIT
#pragma once
#include <cstdint>
#include <string>

namespace kelmori {

// How a picture goes into its PNG file: what write_png and write_rgb_png ask of the encoder.
struct PngLayout {
  enum class Colours { Palette, Rgb };
  Colours colours;
  int bytes_per_pixel;
  // pHYs: pixels per unit along x and along y.
  int pixels_per_unit_x, pixels_per_unit_y;
  int compression_level;  // zlib's, 0 to 9
  bool filter;            // let the encoder filter rows where that compresses better
};

// Writes width x height pixels of `layout.bytes_per_pixel` bytes each, row by row, as a PNG at
// `path`; a palette picture carries the fixed 16-colour palette. Throws std::runtime_error,
// naming the file, when it cannot be written. Each build links one encoder: libpng natively,
// node's zlib in the WebAssembly build for node.
void write_png_file(const std::string& path, int width, int height, const std::uint8_t* data,
                    const PngLayout& layout);

}  // namespace kelmori

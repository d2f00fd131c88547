// SPDX-License-Identifier: MIT
#include "png_pixels.h"

#include <png.h>

namespace kelmori::testing {

// Decodes a PNG to packed 8-bit RGB with libpng's simplified API, which takes the header first and
// the pixels second.
std::optional<std::vector<std::uint8_t>> read_png_rgb(const std::string& path, int width,
                                                      int height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return std::nullopt;
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
  const bool fits =
      static_cast<int>(image.width) == width && static_cast<int>(image.height) == height;
  // Finishing the read also frees libpng's state, so it runs even when the size is wrong.
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) || !fits) {
    return std::nullopt;
  }
  return rgb;
}

}  // namespace kelmori::testing

// SPDX-License-Identifier: MIT
#include "host/recorders/shared/png_file.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

#include "runtime/palette.h"

namespace kelmori {
namespace {

// Encodes a picture through libpng and turns its C-style errors into exceptions. The error handler
// notes the cause in the PngTrouble that write_png_file owns, then jumps back to the setjmp there,
// which frees libpng's structs and throws. errno is shared between the two: it is cleared before
// the encoding so that the handler can tell a system failure from libpng's own.
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

[[noreturn]] void fail(const std::string& path, const std::string& why) {
  throw std::runtime_error("cannot write " + path + ": " + why);
}

// libpng's own handlers print to stderr; these keep the cause for the one-line error instead:
// the system's reason when a write failed (the disk full), else libpng's message. Memory that
// ran out (in libpng or zlib) is std::bad_alloc, as anywhere else in a recording.
struct PngTrouble {
  std::string why;
  bool memory_ran_out = false;
};
// libpng requires that this handler does not return. It jumps instead of throwing, since an
// exception would have to pass through C frames.
extern "C" void on_png_error(png_structp png, png_const_charp message) {
  auto* trouble = static_cast<PngTrouble*>(png_get_error_ptr(png));
  trouble->why = errno != 0 ? std::strerror(errno) : message;
  trouble->memory_ran_out = errno == ENOMEM;
  png_longjmp(png, 1);
}
// Warnings are dropped and the writing goes on.
extern "C" void on_png_warning(png_structp, png_const_charp) {}

}  // namespace

void write_png_file(const std::string& path, int width, int height, const std::uint8_t* data,
                    const PngLayout& layout) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (!file) fail(path, std::strerror(errno));

  PngTrouble trouble;
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, &trouble, on_png_error, on_png_warning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    // Serves both failed creations: the call accepts a null png as well.
    png_destroy_write_struct(&png, nullptr);
    throw std::bad_alloc();
  }
  // Built before the setjmp, because a jump back over a vector created after it would skip its
  // destructor.
  std::vector<png_bytep> rows(static_cast<std::size_t>(height));
  // Returns 0 when first called; on_png_error comes back here with 1.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    if (trouble.memory_ran_out) throw std::bad_alloc();
    fail(path, trouble.why);
  }
  // A value left by an earlier call would otherwise be reported as the cause of a libpng error.
  errno = 0;
  png_init_io(png, file.get());
  png_set_compression_level(png, layout.compression_level);
  if (!layout.filter) png_set_filter(png, 0, PNG_FILTER_NONE);
  const bool palette = layout.colours == PngLayout::Colours::Palette;
  // Eight bits per sample in both layouts, so a palette picture takes a whole byte per pixel
  // though it has 16 colours.
  png_set_IHDR(png, info, width, height, 8, palette ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color colours[16];
  if (palette) {
    for (int i = 0; i < 16; ++i) colours[i] = {kPalette[i].r, kPalette[i].g, kPalette[i].b};
    png_set_PLTE(png, info, colours, 16);
  }
  png_set_pHYs(png, info, layout.pixels_per_unit_x, layout.pixels_per_unit_y,
               PNG_RESOLUTION_UNKNOWN);
  // Widened before multiplying, so that row offsets are not computed in int.
  const std::ptrdiff_t row_bytes = static_cast<std::ptrdiff_t>(width) * layout.bytes_per_pixel;
  for (int y = 0; y < height; ++y) rows[y] = const_cast<png_bytep>(data + y * row_bytes);
  // Stores the pointers, not the pixels: rows and data must last until png_write_png returns.
  png_set_rows(png, info, rows.data());
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  // Buffered bytes may fail only here or at the close. release() keeps the deleter from closing
  // the file a second time.
  if (std::fflush(file.get()) != 0) fail(path, std::strerror(errno));
  if (std::fclose(file.release()) != 0) fail(path, std::strerror(errno));
}

}  // namespace kelmori

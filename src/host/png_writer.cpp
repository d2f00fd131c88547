/*
 * Turns one frame of palette indices into an 8-bit indexed PNG through libpng. The file is opened
 * first, then libpng's two structs are created, the header, palette and pixel aspect are set, and
 * the rows go out in one call. Failures of the C library and of libpng alike end in fail(), which
 * throws with the path in the message.
 */
#include "host/png_writer.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "runtime/palette.h"

namespace kelmori {
namespace {

// Closes the file when an exception leaves write_png; the normal path releases the pointer first,
// so that it can check the result of fclose itself.
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

[[noreturn]] void fail(const std::string& path, const std::string& why) {
  throw std::runtime_error("cannot write " + path + ": " + why);
}

}  // namespace

void write_png(const std::string& path, const FrameView& view) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (!file) fail(path, std::strerror(errno));

  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // One test covers both failures: info is null too when png could not be created, and
  // png_destroy_write_struct accepts a null png.
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    fail(path, "out of memory");
  }
  std::vector<png_bytep> rows(static_cast<std::size_t>(view.height));
  // libpng reports an error by jumping back here, where setjmp then returns non-zero. Since rows
  // is built before this point, the throw below still frees it.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    fail(path, "write error");
  }
  png_init_io(png, file.get());
  // Fast settings: the frames are flat colour, which compresses well even at level 1.
  png_set_compression_level(png, 1);
  png_set_filter(png, 0, PNG_FILTER_NONE);
  png_set_IHDR(png, info, view.width, view.height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color colours[16];
  for (int i = 0; i < 16; ++i) colours[i] = {kPalette[i].r, kPalette[i].g, kPalette[i].b};
  png_set_PLTE(png, info, colours, 16);
  // pHYs gives pixels per unit along each axis: a pixel aspect of w : h is h : w per unit.
  png_set_pHYs(png, info, view.aspect_y, view.aspect_x, PNG_RESOLUTION_UNKNOWN);
  // libpng wants one pointer per row. Rows lie width bytes apart, so at a width of 320 row 2
  // starts at byte 640.
  for (int y = 0; y < view.height; ++y) {
    rows[y] = const_cast<png_bytep>(view.pixels + static_cast<std::ptrdiff_t>(y) * view.width);
  }
  png_set_rows(png, info, rows.data());
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  if (std::fflush(file.get()) != 0) fail(path, std::strerror(errno));
  if (std::fclose(file.release()) != 0) fail(path, std::strerror(errno));
}

}  // namespace kelmori

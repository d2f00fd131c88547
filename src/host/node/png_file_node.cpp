// SPDX-License-Identifier: MIT
// The PNG encoder of the WebAssembly build for node: this file lays out the chunks, node's own
// zlib module (reached from JavaScript) compresses the rows and sums the chunks' CRCs, and the
// file is written through the C library, so errors read as in the native build.
#include <emscripten.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "host/recorders/shared/png_file.h"
#include "runtime/palette.h"

namespace kelmori {
namespace {

// Deflates `size` bytes at `data` into a zlib stream that JavaScript keeps until
// take_deflated() copies it out; returns its length.
EM_JS(int, deflate_in_node, (const std::uint8_t* data, int size, int level), {
  const zlib = require("zlib");
  Module.kelmoriDeflated = zlib.deflateSync(HEAPU8.subarray(data, data + size), {level : level});
  return Module.kelmoriDeflated.length;
});
EM_JS(void, take_deflated, (std::uint8_t * out), {
  HEAPU8.set(Module.kelmoriDeflated, out);
  Module.kelmoriDeflated = null;
});
// node's zlib.crc32 where it has one (node 20.15 on); before that, the same sum by table.
EM_JS(std::uint32_t, crc32_in_node, (const std::uint8_t* data, int size), {
  if (!Module.kelmoriCrc32) {
    const zlib = require("zlib");
    if (zlib.crc32) {
      Module.kelmoriCrc32 = zlib.crc32;
    } else {
      const table = new Uint32Array(256);
      for (let n = 0; n < 256; ++n) {
        let c = n;
        for (let k = 0; k < 8; ++k) {
          c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
        }
        table[n] = c >>> 0;
      }
      Module.kelmoriCrc32 = function(bytes) {
        let c = 0xFFFFFFFF;
        for (let i = 0; i < bytes.length; ++i) {
          c = table[(c ^ bytes[i]) & 0xFF] ^ (c >>> 8);
        }
        return (c ^ 0xFFFFFFFF) >>> 0;
      };
    }
  }
  return Module.kelmoriCrc32(HEAPU8.subarray(data, data + size)) >>> 0;
});

void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Appends one chunk: length, type, data and the CRC of type and data.
void put_chunk(std::vector<std::uint8_t>& out, const char (&type)[5],
               const std::vector<std::uint8_t>& data) {
  put32(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t typed = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  put32(out, crc32_in_node(out.data() + typed, static_cast<int>(out.size() - typed)));
}

}  // namespace

void write_png_file(const std::string& path, int width, int height, const std::uint8_t* data,
                    const PngLayout& layout) {
  const bool palette = layout.colours == PngLayout::Colours::Palette;
  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> header;
  put32(header, static_cast<std::uint32_t>(width));
  put32(header, static_cast<std::uint32_t>(height));
  // 8 bits a sample; colour type 3 (palette) or 2 (RGB); deflate, adaptive filters, no interlace.
  header.insert(header.end(), {8, static_cast<std::uint8_t>(palette ? 3 : 2), 0, 0, 0});
  put_chunk(png, "IHDR", header);
  if (palette) {
    std::vector<std::uint8_t> colours;
    for (const Rgb& colour : kPalette)
      colours.insert(colours.end(), {colour.r, colour.g, colour.b});
    put_chunk(png, "PLTE", colours);
  }
  std::vector<std::uint8_t> aspect;
  put32(aspect, static_cast<std::uint32_t>(layout.pixels_per_unit_x));
  put32(aspect, static_cast<std::uint32_t>(layout.pixels_per_unit_y));
  aspect.push_back(0);  // the unit is unknown: only the ratio counts
  put_chunk(png, "pHYs", aspect);

  // Every row filtered with "none": the pictures decode the same whatever the filters, and
  // the frames, flat colour, compress well without them (so the native build uses none for
  // them either; for an RGB picture its filters only make the file smaller).
  const std::size_t row_bytes = static_cast<std::size_t>(width) * layout.bytes_per_pixel;
  std::vector<std::uint8_t> rows;
  rows.reserve((row_bytes + 1) * height);
  for (int y = 0; y < height; ++y) {
    rows.push_back(0);
    rows.insert(rows.end(), data + y * row_bytes, data + (y + 1) * row_bytes);
  }
  std::vector<std::uint8_t> deflated(static_cast<std::size_t>(
      deflate_in_node(rows.data(), static_cast<int>(rows.size()), layout.compression_level)));
  take_deflated(deflated.data());
  put_chunk(png, "IDAT", deflated);
  put_chunk(png, "IEND", {});

  const auto fail = [&](const char* why) {
    throw std::runtime_error("cannot write " + path + ": " + why);
  };
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"),
                                                       &std::fclose);
  if (!file) fail(std::strerror(errno));
  if (std::fwrite(png.data(), 1, png.size(), file.get()) != png.size()) fail(std::strerror(errno));
  if (std::fclose(file.release()) != 0) fail(std::strerror(errno));
}

}  // namespace kelmori

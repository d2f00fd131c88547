// SPDX-License-Identifier: MIT
#include "host/terminal/kitty_image.h"

#include <zlib.h>

#include <algorithm>

#include "runtime/palette.h"

namespace kelmori {
namespace {

// Kitty takes a payload in chunks of at most 4096 base64 bytes.
constexpr std::size_t kChunk = 4096 / 4 * 3;

}  // namespace

// Takes three bytes at a time as four digits and pads whatever is left, so output of successive
// calls joins into one stream only if each earlier size is a multiple of three.
void append_base64(const std::uint8_t* data, std::size_t size, std::string& out) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::size_t i = 0;
  for (; i + 3 <= size; i += 3) {
    // Bytes 4D 61 6E make 0x4D616E, whose six-bit groups 19, 22, 5, 46 give "TWFu".
    const std::uint32_t v = data[i] << 16 | data[i + 1] << 8 | data[i + 2];
    out += kDigits[v >> 18 & 63];
    out += kDigits[v >> 12 & 63];
    out += kDigits[v >> 6 & 63];
    out += kDigits[v & 63];
  }
  // One byte left gives two digits and "==", two give three digits and "=".
  if (i < size) {
    const std::uint32_t v = data[i] << 16 | (i + 1 < size ? data[i + 1] << 8 : 0);
    out += kDigits[v >> 18 & 63];
    out += kDigits[v >> 12 & 63];
    out += i + 1 < size ? kDigits[v >> 6 & 63] : '=';
    out += '=';
  }
}

void KittyImage::append(const FrameView& page, CellRect where, const std::array<Rgb, 16>& palette,
                        std::string& out) {
  const std::size_t pixels = static_cast<std::size_t>(page.width) * page.height;
  m_rgb.resize(pixels * 3);
  for (std::size_t i = 0; i < pixels; ++i) {
    // Pixels above 15 take the last colour, keeping the index inside the palette.
    const Rgb c = palette[std::min<int>(page.pixels[i], 15)];
    m_rgb[3 * i] = c.r;
    m_rgb[3 * i + 1] = c.g;
    m_rgb[3 * i + 2] = c.b;
  }
  // Worst-case room going in; compress2 lowers it to the bytes written, so the loop below goes by
  // `size`, not the buffer's length.
  uLongf size = compressBound(static_cast<uLong>(m_rgb.size()));
  m_compressed.resize(size);
  // A picture of a few flat colours packs to a hundredth of its size at the default level.
  if (compress2(m_compressed.data(), &size, m_rgb.data(), static_cast<uLong>(m_rgb.size()),
                Z_DEFAULT_COMPRESSION) != Z_OK) {
    // Nothing has been appended yet, so `out` stays as it was.
    return;
  }
  out += "\x1b[" + std::to_string(where.y + 1) + ";" + std::to_string(where.x + 1) + "H";
  // 5000 compressed bytes go as 3072 with m=1, then 1928 with m=0; only the last chunk can carry
  // padding.
  for (std::size_t at = 0; at < size; at += kChunk) {
    const std::size_t length = std::min<std::size_t>(kChunk, size - at);
    const bool more = at + length < size;
    out += "\x1b_G";
    if (at == 0) {
      // Transmit and place, quietly (q=2), the cursor staying put (C=1).
      out += "a=T,f=24,o=z,q=2,C=1,i=" + std::to_string(m_id) +
             ",p=1,s=" + std::to_string(page.width) + ",v=" + std::to_string(page.height) +
             ",c=" + std::to_string(where.columns) + ",r=" + std::to_string(where.rows) + ",";
    } else {
      out += "q=2,";
    }
    out += more ? "m=1;" : "m=0;";
    append_base64(m_compressed.data() + at, length, out);
    out += "\x1b\\";
  }
}

void KittyImage::append_delete(std::string& out) const {
  out += "\x1b_Ga=d,d=I,q=2,i=" + std::to_string(m_id) + "\x1b\\";
}

}  // namespace kelmori

// SPDX-License-Identifier: MIT
#include "host/terminal/sixel_image.h"

#include <algorithm>

#include "runtime/palette.h"

namespace kelmori {
namespace {

constexpr int kColours = 16;

void append_run(int count, char sixel, std::string& out) {
  if (count >= 4) {
    out += '!';
    out += std::to_string(count);
    out += sixel;
  } else {
    out.append(static_cast<std::size_t>(count), sixel);
  }
}

}  // namespace

void SixelImage::append(const FrameView& page, int width, int height,
                        const std::array<Rgb, 16>& palette, std::string& out) {
  if (width <= 0 || height <= 0) return;
  m_columns.resize(static_cast<std::size_t>(width));
  for (int x = 0; x < width; ++x) {
    m_columns[x] = static_cast<int>(static_cast<std::int64_t>(x) * page.width / width);
  }
  // Pixels of one aspect, the terminal's background left where nothing is drawn (there is
  // none), the size given up front.
  out += "\x1bP0;1;0q\"1;1;" + std::to_string(width) + ";" + std::to_string(height);
  for (int c = 0; c < kColours; ++c) {
    const Rgb rgb = palette[c];
    out += '#' + std::to_string(c) + ";2;" + std::to_string((rgb.r * 100 + 127) / 255) + ';' +
           std::to_string((rgb.g * 100 + 127) / 255) + ';' +
           std::to_string((rgb.b * 100 + 127) / 255);
  }
  m_bits.resize(static_cast<std::size_t>(kColours) * width);
  for (int top = 0; top < height; top += 6) {
    // Down to the next band; none after the last, which would move the cursor below the
    // picture and scroll a screen it ends on.
    if (top > 0) out += '-';
    std::fill(m_bits.begin(), m_bits.end(), 0);
    unsigned used = 0;
    for (int k = 0; k < 6 && top + k < height; ++k) {
      const int y = static_cast<int>(static_cast<std::int64_t>(top + k) * page.height / height);
      const std::uint8_t* row = page.pixels + static_cast<std::size_t>(y) * page.width;
      for (int x = 0; x < width; ++x) {
        const int colour = std::min<int>(row[m_columns[x]], kColours - 1);
        m_bits[static_cast<std::size_t>(colour) * width + x] |= static_cast<std::uint8_t>(1 << k);
        used |= 1u << colour;
      }
    }
    bool first = true;
    for (int c = 0; c < kColours; ++c) {
      if ((used & 1u << c) == 0) continue;
      if (!first) out += '$';  // back to the band's start for the next colour
      first = false;
      out += '#' + std::to_string(c);
      const std::uint8_t* bits = &m_bits[static_cast<std::size_t>(c) * width];
      // The last columns without this colour need not be written.
      int end = width;
      while (end > 0 && bits[end - 1] == 0) --end;
      for (int x = 0; x < end;) {
        int run = x + 1;
        while (run < end && bits[run] == bits[x]) ++run;
        append_run(run - x, static_cast<char>('?' + bits[x]), out);
        x = run;
      }
    }
  }
  out += "\x1b\\";
}

}  // namespace kelmori

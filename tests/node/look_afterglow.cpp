// SPDX-License-Identifier: MIT
// The software look's afterglow, refresh by refresh, for the page's tests to set the page's
// beside: each page of colour indices drawn by LookScaler for a host that draws once a
// refresh, as many refreshes as asked, every refresh's RGBA picture written to one file in
// turn, and a line for each on stdout, "glowing" where some of the glow is left for the next
// refresh and "gone" where none is.
//
//   kelmori-look-afterglow LOOK SOURCE_WxH PICTURE_WxH OUT PAGE:REFRESHES...
//
// PAGE is a file of SOURCE_W x SOURCE_H bytes, one colour index a pixel, row by row.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "host/scaling/look_scaler.h"

namespace {

std::optional<std::pair<int, int>> size_of(const std::string& text) {
  int width = 0, height = 0;
  char x = 0;
  if (std::sscanf(text.c_str(), "%d%c%d", &width, &x, &height) != 3 || x != 'x' || width < 1 ||
      height < 1) {
    return std::nullopt;
  }
  return std::pair{width, height};
}

int fail(const std::string& why) {
  std::fprintf(stderr, "kelmori-look-afterglow: %s\n", why.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using kelmori::LookScaler;
  if (argc < 6) {
    return fail("usage: kelmori-look-afterglow LOOK SOURCE_WxH PICTURE_WxH OUT PAGE:REFRESHES...");
  }
  const auto look = kelmori::look_named(argv[1]);
  const auto source = size_of(argv[2]);
  const auto picture = size_of(argv[3]);
  if (!look || !source || !picture) return fail("a look and two sizes WIDTHxHEIGHT");
  LookScaler scaler(*look, source->first, source->second, picture->first, picture->second);
  std::ofstream out(argv[4], std::ios::binary);
  if (!out) return fail(std::string("cannot write ") + argv[4]);
  std::vector<std::uint32_t> rgba(static_cast<std::size_t>(picture->first) * picture->second);
  // Red in the lowest byte: the bytes of each pixel red, green, blue, alpha.
  const LookScaler::PixelFormat format{.red_shift = 0, .green_shift = 8, .blue_shift = 16};
  for (int n = 5; n < argc; ++n) {
    const std::string given = argv[n];
    const auto colon = given.rfind(':');
    if (colon == std::string::npos) return fail("PAGE:REFRESHES, not " + given);
    const int refreshes = std::stoi(given.substr(colon + 1));
    std::ifstream file(given.substr(0, colon), std::ios::binary);
    const std::vector<std::uint8_t> page{std::istreambuf_iterator<char>(file), {}};
    if (page.size() != static_cast<std::size_t>(source->first) * source->second) {
      return fail("not a page of the source's size: " + given.substr(0, colon));
    }
    for (int refresh = 0; refresh < refreshes; ++refresh) {
      const bool glowing =
          scaler.draw_packed(page.data(), rgba.data(), 4 * picture->first, format, true);
      out.write(reinterpret_cast<const char*>(rgba.data()),
                static_cast<std::streamsize>(rgba.size() * 4));
      std::puts(glowing ? "glowing" : "gone");
    }
  }
  return out ? 0 : fail(std::string("could not write ") + argv[4]);
}

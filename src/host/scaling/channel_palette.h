// SPDX-License-Identifier: MIT
#pragma once
#include <array>
#include <cstdint>

namespace kelmori {

// One value per colour number, for one channel of a picture.
using ChannelTable = std::array<std::uint8_t, 16>;

// The palette's colours as the three planes of a video picture: Y', Cb and Cr of BT.709 in
// limited range (16 to 235, 16 to 240), the usual encoding of HD video.
struct YuvPalette {
  ChannelTable y, cb, cr;
};
YuvPalette bt709_palette();

// The palette's red, green and blue as separate channels.
struct RgbPalette {
  ChannelTable r, g, b;
};
RgbPalette rgb_palette();

}  // namespace kelmori

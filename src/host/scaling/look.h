// SPDX-License-Identifier: MIT
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "runtime/palette.h"

namespace kelmori {

// How the picture is shown: as it is (sharp), as the colour monitor of the demo's time showed
// it, or as a green, amber or paper-white monochrome monitor showed it.
enum class Look { Sharp, Crt, Green, Amber, White };

inline constexpr std::array<Look, 5> kLooks = {Look::Sharp, Look::Crt, Look::Green, Look::Amber,
                                               Look::White};

// "sharp", "crt", "green", "amber", "white".
const char* look_name(Look look);
std::optional<Look> look_named(std::string_view name);
// The one after `look` in kLooks, and sharp after the last: what the `c` key turns to.
Look next_look(Look look);

// What a look is, at full strength: the one place its numbers live. The software scalers and
// the shaders of the window and the page all draw from these, through LookTables.
struct LookParameters {
  bool mono = false;            // each colour shown as its luminance in the phosphor's colour
  Rgb phosphor{255, 255, 255};  // the phosphor at full brightness (mono looks)
  double scanline_depth = 0;    // how dark the gap between two scan lines is, 0 to 1
  double mask_depth = 0;        // how much of the two other colours a mask stripe holds back
  double blur = 0;              // the share of each neighbouring output column in a column
  // The share of the last frame's brightness still glowing one refresh (1/60 s) later, where
  // a host draws at the display's refresh.
  double persistence = 0;
};
const LookParameters& look_parameters(Look look);

// How strongly a look is drawn at a size: with fewer than kFullStrengthLines output lines per
// scan line the scan lines fade, and are gone at kNoScanLines (too few pixels to draw one
// without moiré); the mask and the blur follow the output columns per native column the same
// way. Returns 0 to 1.
inline constexpr double kFullStrengthLines = 4.0;
inline constexpr double kNoScanLines = 2.0;
double look_strength(double output_per_source);

// The scan lines a mode's picture was drawn with on a VGA monitor: the 200-line modes
// double-scanned to 400, the others one scan line a row.
int scan_lines_of(int source_height);

// A look worked out for one picture size: everything the software path and the shaders need,
// as tables of whole numbers, so that both compute the same thing. Gains are in 1/256.
struct LookTables {
  Look look = Look::Sharp;
  int source_width = 0, source_height = 0;  // the mode's pixels
  int width = 0, height = 0;                // the picture's, in output pixels
  bool mono = false;
  bool plain = true;  // nothing but the colours: no scan lines, mask or blur
  // The 16 colours as drawn: the palette, or for a mono look its intensity 0 to 255 in all
  // three channels (the phosphor's colour is applied last, by `tint`).
  std::array<Rgb, 16> colours{};
  Rgb phosphor{255, 255, 255};
  int blur = 0;  // each neighbouring column's weight; the column itself has 256 - 2 * blur
  // The gain of each output row (scan lines and the brightness they take back), and of each
  // output column in each channel (the mask). A pixel is min(255, v * row * column / 65536).
  std::vector<std::uint16_t> row_gain;
  std::array<std::vector<std::uint16_t>, 3> column_gain;
  double persistence = 0;
};
LookTables look_tables(Look look, int source_width, int source_height, int width, int height);

// A mono look's intensity (0 to 255) in the phosphor's colour: channel c of the pixel.
inline std::uint8_t tint(std::uint8_t intensity, std::uint8_t phosphor_channel) {
  return static_cast<std::uint8_t>((intensity * phosphor_channel + 127) / 255);
}

// The 16 colours as a look shows them with nothing else drawn: the palette for sharp and crt,
// each colour's intensity in the phosphor's colour for the mono looks. What a GIF and the
// terminal take.
std::array<Rgb, 16> look_palette(Look look);

// BT.709 luma of an RGB colour as coded (0 to 1): how bright a pixel looks, for comparing
// pictures.
double luma_of(Rgb colour);

}  // namespace kelmori

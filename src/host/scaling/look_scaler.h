// SPDX-License-Identifier: MIT
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "host/scaling/channel_palette.h"
#include "host/scaling/look.h"
#include "host/scaling/plane_scaler.h"

namespace kelmori {

// Draws a page with a look, in software: the sharp scaling of SharpScaler (each output pixel
// the area average of the native pixels it covers), then the look's blur across, its row and
// column gains and, for a mono look, the phosphor's colour, all from LookTables. The shaders
// of the window and the page compute the same from the same tables.
//
// Each native row is scaled across and blurred once (once for a run of equal rows); an output
// row is then a blend of at most two of them times its gains.
class LookScaler {
 public:
  // A `source_width` x `source_height` page to a `width` x `height` picture.
  LookScaler(Look look, int source_width, int source_height, int width, int height);

  const LookTables& tables() const { return m_tables; }

  // Interleaved 8-bit RGB, rows `stride` bytes apart.
  void draw_rgb(const std::uint8_t* indices, std::uint8_t* out, std::ptrdiff_t stride);
  // BT.709 limited-range 4:2:0, the chroma planes at half the width and height (both even).
  void draw_yuv420(const std::uint8_t* indices, std::uint8_t* const plane[3],
                   const std::ptrdiff_t stride[3]);
  // 32-bit pixels with each channel's 8 bits at the given shifts and `alpha` or-ed in, rows
  // `pitch` bytes apart. With `afterglow`, for a host that draws once a refresh, a mono
  // look's phosphor keeps the look's persistence of what the last draw showed; returns
  // whether some of that still glows, so that the next refresh should draw again.
  struct PixelFormat {
    int red_shift = 16, green_shift = 8, blue_shift = 0;
    std::uint32_t alpha = 0xFF000000u;
  };
  bool draw_packed(const std::uint8_t* indices, std::uint32_t* out, std::ptrdiff_t pitch,
                   const PixelFormat& format, bool afterglow = false);

 private:
  // Fills m_out for each output row in turn and calls `row(y)`.
  // With kGained, m_out holds each channel's row with its gains; without, m_rows and
  // m_gains_now point at each channel's row before its gains and at the gains.
  template <bool kGained, typename Row>
  void draw(const std::uint8_t* indices, Row&& row);
  // Scales and blurs every native row into m_wide (a run of equal rows once).
  void widen_rows(const std::uint8_t* indices);
  // One native row in each channel (`wide` for each).
  void widen(const std::uint8_t* source, std::uint8_t* const wide[3]);
  // crt's planes (see draw_crt_yuv420): an output row's values and gains, and what they are
  // made of: the first native row of each, its weight and the scan line's gain.
  struct CrtRow;
  void set_crt_row(int y, CrtRow& row);
  std::array<int, 4> crt_row_key(int y) const;
  void draw_crt_yuv420(const std::uint8_t* indices, std::uint8_t* const plane[3],
                       const std::ptrdiff_t stride[3]);

  LookTables m_tables;
  SharpScaler m_sharp;
  int m_channels;  // 3, or 1 for a mono look's intensity
  std::array<ChannelTable, 3> m_values{};
  std::vector<std::uint8_t> m_wide;  // each native row scaled and blurred, by channel
  std::vector<bool> m_same_as_next;  // native row r equals row r + 1
  // crt's planes are drawn a pair of rows at a time (every output row takes at most two
  // native rows), equal pairs copied: the first row of each native row's run of equal rows.
  bool m_crt_pairs = false;
  std::vector<int> m_run_start;
  std::vector<std::uint8_t> m_scaled;  // one row scaled across, before the blur, by channel
  std::array<std::vector<std::uint8_t>, 3> m_blend;  // an output row before its gains, by channel
  std::array<std::vector<std::uint8_t>, 3> m_out;    // one output row, by channel
  const std::uint8_t* m_rows[3] = {};
  std::vector<std::uint8_t> m_glow;  // what each pixel showed last, for the afterglow
  const std::uint16_t* m_gains_now[3] = {};
  // Each column's gain in each channel times a row's, in 1/256, for each row gain met.
  struct Gains {
    std::array<std::vector<std::uint16_t>, 3> rows;
    const std::uint16_t* pointers[3] = {};
  };
  const std::uint16_t* const* gains_for(std::uint16_t row_gain);
  std::map<std::uint16_t, std::unique_ptr<Gains>> m_gains;
};

// A page as one RGB picture of `width` x `height` (interleaved, rows 3 * width bytes): scaled
// sharply (SharpScaler) or drawn with a look. What a PNG at --size holds.
std::vector<std::uint8_t> look_picture_rgb(const std::uint8_t* indices, int source_width,
                                           int source_height, int width, int height, Look look);

}  // namespace kelmori

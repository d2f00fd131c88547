// SPDX-License-Identifier: MIT
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kelmori {

// How one axis of a picture maps onto the other's cells: output cell j is the weighted sum of
// the source cells first .. first + count - 1, with weights in 1/256 that add up to 256.
struct AxisTaps {
  int first = 0;
  int count = 0;
  std::array<std::uint16_t, 9> weight{};
};

// The weights of each output cell along one axis: what share of it each source cell covers.
// Requires source and output sizes from 1 to 4096, an output at least 1/8 of the source (the
// chroma of the smallest video, 80 cells, from the 640-pixel modes).
std::vector<AxisTaps> area_taps(int source_size, int output_size);

// Sharp scaling of an indexed picture to any size: every output pixel is the area average of
// the source pixels it covers. That is exactly what enlarging each pixel by whole numbers
// (nearest neighbour) to at least the output size and then shrinking smoothly with an area
// filter gives, done in one step: rows and columns keep an even size (a 320x200 picture at
// 1440x1080 gets 4.5 output columns and 5.4 output rows per pixel), and an edge blends at
// most one output pixel, so 1-pixel lines stay crisp.
class SharpScaler {
 public:
  SharpScaler(int source_width, int source_height, int output_width, int output_height);

  int source_width() const { return m_source_width; }
  int source_height() const { return m_source_height; }
  int output_width() const { return m_output_width; }
  int output_height() const { return m_output_height; }

  // Scales one channel: each colour index of `indices` (source_width x source_height, row by
  // row) stands for its value in `channel`; the result goes to `out`, rows `stride` apart.
  // Each pass rounds to whole steps: a flat colour stays exact, a blend is within one step.
  // Runs of equal pixels and equal rows cost little more than a copy.
  void scale(const std::uint8_t* indices, const std::array<std::uint8_t, 16>& channel,
             std::uint8_t* out, std::ptrdiff_t stride);

  // One source row, as channel values, to a row of the output's width.
  void scale_row(const std::uint8_t* values, std::uint8_t* out) const;
  // One source row of colour indices in `count` channels at once, channel c's values in
  // channels[c] and its row to out[c]: the bytes of scale_row for each, the runs found once.
  void scale_index_row(const std::uint8_t* indices, const std::array<std::uint8_t, 16>* channels,
                       int count, std::uint8_t* const* out);
  // The source rows each output row takes, and their weights.
  const std::vector<AxisTaps>& row_taps() const { return m_rows; }

 private:
  int m_source_width, m_source_height, m_output_width, m_output_height;
  std::vector<AxisTaps> m_columns, m_rows;
  // When enlarging across: the first output column that starts in each source column, and
  // one past the last for the end.
  std::vector<int> m_column_starts;
  bool m_enlarging_across = false;
  // Each source row scaled across, and whether it equals the next one.
  std::vector<std::uint8_t> m_wide_rows;
  std::vector<bool> m_same_as_next;
  std::vector<std::uint8_t> m_values;  // one source row's channel values
};

}  // namespace kelmori

#include "host/video_scaler.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace kelmori {

std::vector<AxisTaps> area_taps(int source_size, int output_size) {
  if (source_size < 1 || output_size < 1 || source_size > 2048 || output_size > 2048 ||
      output_size * 7 < source_size) {
    throw std::invalid_argument("cannot scale " + std::to_string(source_size) + " cells to " +
                                std::to_string(output_size));
  }
  // In units of 1 / (source_size * output_size) of the axis, source cell i spans
  // [i * output_size, (i + 1) * output_size) and output cell j spans
  // [j * source_size, (j + 1) * source_size): all overlaps are whole numbers.
  std::vector<AxisTaps> taps(static_cast<std::size_t>(output_size));
  for (int j = 0; j < output_size; ++j) {
    const int begin = j * source_size;
    const int end = begin + source_size;
    AxisTaps& cell = taps[j];
    cell.first = begin / output_size;
    const int last = (end - 1) / output_size;
    cell.count = last - cell.first + 1;
    int total = 0;
    int largest = 0;
    for (int k = 0; k < cell.count; ++k) {
      const int i = cell.first + k;
      const int overlap = std::min(end, (i + 1) * output_size) - std::max(begin, i * output_size);
      cell.weight[k] = static_cast<std::uint16_t>((overlap * 256 + source_size / 2) / source_size);
      total += cell.weight[k];
      if (cell.weight[k] > cell.weight[largest]) largest = k;
    }
    // Rounding may leave the sum a little off 256; the largest share absorbs it, so a flat
    // colour stays exactly flat.
    cell.weight[largest] = static_cast<std::uint16_t>(cell.weight[largest] + 256 - total);
  }
  return taps;
}

SharpScaler::SharpScaler(int source_width, int source_height, int output_width, int output_height)
    : m_source_width(source_width),
      m_source_height(source_height),
      m_output_width(output_width),
      m_output_height(output_height),
      m_columns(area_taps(source_width, output_width)),
      m_rows(area_taps(source_height, output_height)),
      m_wide_rows(static_cast<std::size_t>(source_height) * output_width),
      m_values(static_cast<std::size_t>(source_width)) {}

void SharpScaler::scale(const std::uint8_t* indices, const std::array<std::uint8_t, 16>& channel,
                        std::uint8_t* out, std::ptrdiff_t stride) {
  const int width = m_output_width;
  for (int r = 0; r < m_source_height; ++r) {
    const std::uint8_t* source = indices + static_cast<std::ptrdiff_t>(r) * m_source_width;
    for (int i = 0; i < m_source_width; ++i) m_values[i] = channel[source[i] & 15];
    std::uint16_t* wide = m_wide_rows.data() + static_cast<std::ptrdiff_t>(r) * width;
    for (int j = 0; j < width; ++j) {
      const AxisTaps& cell = m_columns[j];
      unsigned sum = 0;
      for (int k = 0; k < cell.count; ++k) {
        sum += m_values[cell.first + k] * unsigned{cell.weight[k]};
      }
      wide[j] = static_cast<std::uint16_t>(sum);
    }
  }
  const std::uint8_t* last_whole_row = nullptr;  // the output row of a single source row
  int last_whole_source = -1;
  for (int y = 0; y < m_output_height; ++y) {
    const AxisTaps& cell = m_rows[y];
    std::uint8_t* row = out + y * stride;
    const std::uint16_t* a = m_wide_rows.data() + static_cast<std::ptrdiff_t>(cell.first) * width;
    // Most rows lie inside one source row, and its neighbours inside the same one are copies;
    // the rest straddle two. Plain loops that the compiler vectorises.
    if (cell.count == 1) {
      if (cell.first == last_whole_source) {
        std::memcpy(row, last_whole_row, static_cast<std::size_t>(width));
        continue;
      }
      for (int x = 0; x < width; ++x) row[x] = static_cast<std::uint8_t>((a[x] + 128u) >> 8);
      last_whole_row = row;
      last_whole_source = cell.first;
    } else if (cell.count == 2) {
      const std::uint16_t* b = a + width;
      const unsigned wa = cell.weight[0], wb = cell.weight[1];
      for (int x = 0; x < width; ++x) {
        row[x] = static_cast<std::uint8_t>((a[x] * wa + b[x] * wb + 32768u) >> 16);
      }
    } else {
      for (int x = 0; x < width; ++x) {
        unsigned sum = 32768u;
        for (int k = 0; k < cell.count; ++k) sum += a[k * width + x] * unsigned{cell.weight[k]};
        row[x] = static_cast<std::uint8_t>(sum >> 16);
      }
    }
  }
}

}  // namespace kelmori

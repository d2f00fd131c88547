// SPDX-License-Identifier: MIT
#include "host/scaling/plane_scaler.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

namespace kelmori {

std::vector<AxisTaps> area_taps(int source_size, int output_size) {
  if (source_size < 1 || output_size < 1 || source_size > 4096 || output_size > 4096 ||
      output_size * 8 < source_size) {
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
      m_same_as_next(static_cast<std::size_t>(source_height)),
      m_values(static_cast<std::size_t>(source_width)) {
  // Enlarging, every output column lies in one source column or straddles two neighbours,
  // and the columns that start in a source column follow each other.
  m_enlarging_across = output_width >= source_width;
  if (m_enlarging_across) {
    m_column_starts.assign(static_cast<std::size_t>(source_width) + 1, output_width);
    for (int j = output_width - 1; j >= 0; --j) m_column_starts[m_columns[j].first] = j;
  }
}

namespace {

// out = (a * wa + b * wb) / 256, rounded, with wa + wb = 256. In blocks of 16 that the
// compiler turns into vector instructions even at -O2, then the rest.
void blend_rows(const std::uint8_t* __restrict a, const std::uint8_t* __restrict b,
                std::uint16_t wa, std::uint16_t wb, std::uint8_t* __restrict out,
                std::size_t width) {
  std::size_t x = 0;
  for (; x + 16 <= width; x += 16) {
    for (std::size_t k = 0; k < 16; ++k) {
      out[x + k] = static_cast<std::uint8_t>(
          static_cast<std::uint16_t>(a[x + k] * wa + b[x + k] * wb + 128) >> 8);
    }
  }
  for (; x < width; ++x) {
    out[x] =
        static_cast<std::uint8_t>(static_cast<std::uint16_t>(a[x] * wa + b[x] * wb + 128) >> 8);
  }
}

}  // namespace

void SharpScaler::scale_row(const std::uint8_t* values, std::uint8_t* out) const {
  if (!m_enlarging_across) {
    for (int j = 0; j < m_output_width; ++j) {
      const AxisTaps& cell = m_columns[j];
      unsigned sum = 128;
      for (int k = 0; k < cell.count; ++k) sum += values[cell.first + k] * unsigned{cell.weight[k]};
      out[j] = static_cast<std::uint8_t>(sum >> 8);
    }
    return;
  }
  // Run by run of equal values: the columns of a run are its value, except the last one,
  // which may blend it with the next run's value.
  for (int i = 0; i < m_source_width;) {
    const std::uint8_t value = values[i];
    int next = i + 1;
    while (next < m_source_width && values[next] == value) ++next;
    const int begin = m_column_starts[i];
    int end = m_column_starts[next];
    if (end > begin && m_columns[end - 1].count == 2) {
      const AxisTaps& cell = m_columns[end - 1];
      out[end - 1] = static_cast<std::uint8_t>(
          (value * unsigned{cell.weight[0]} + values[next] * unsigned{cell.weight[1]} + 128) >> 8);
      --end;
    }
    std::memset(out + begin, value, static_cast<std::size_t>(end - begin));
    i = next;
  }
}

void SharpScaler::scale_index_row(const std::uint8_t* indices,
                                  const std::array<std::uint8_t, 16>* channels, int count,
                                  std::uint8_t* const* out) {
  if (!m_enlarging_across) {
    for (int c = 0; c < count; ++c) {
      for (int i = 0; i < m_source_width; ++i) m_values[i] = channels[c][indices[i] & 15];
      scale_row(m_values.data(), out[c]);
    }
    return;
  }
  // As scale_row, by runs of equal indices: where two indices have the same value in a
  // channel, the column between them blends a value with itself, which gives the value.
  for (int i = 0; i < m_source_width;) {
    const int index = indices[i] & 15;
    int next = i + 1;
    while (next < m_source_width && (indices[next] & 15) == index) ++next;
    const int begin = m_column_starts[i];
    int end = m_column_starts[next];
    const bool blends = end > begin && m_columns[end - 1].count == 2;
    if (blends) --end;
    for (int c = 0; c < count; ++c) {
      const std::uint8_t value = channels[c][index];
      if (blends) {
        const AxisTaps& cell = m_columns[end];
        out[c][end] = static_cast<std::uint8_t>(
            (value * unsigned{cell.weight[0]} +
             channels[c][indices[next] & 15] * unsigned{cell.weight[1]} + 128) >>
            8);
      }
      std::memset(out[c] + begin, value, static_cast<std::size_t>(end - begin));
    }
    i = next;
  }
}

void SharpScaler::scale(const std::uint8_t* indices, const std::array<std::uint8_t, 16>& channel,
                        std::uint8_t* out, std::ptrdiff_t stride) {
  const std::size_t width = static_cast<std::size_t>(m_output_width);
  const std::size_t source_width = static_cast<std::size_t>(m_source_width);
  for (int r = 0; r < m_source_height; ++r) {
    const std::uint8_t* source = indices + r * source_width;
    std::uint8_t* wide = m_wide_rows.data() + r * width;
    const bool same =
        r + 1 < m_source_height && std::memcmp(source, source + source_width, source_width) == 0;
    m_same_as_next[r] = same;
    if (r > 0 && m_same_as_next[r - 1]) {
      std::memcpy(wide, wide - width, width);
      continue;
    }
    for (std::size_t i = 0; i < source_width; ++i) m_values[i] = channel[source[i] & 15];
    scale_row(m_values.data(), wide);
  }
  for (int y = 0; y < m_output_height; ++y) {
    const AxisTaps& cell = m_rows[y];
    std::uint8_t* row = out + y * stride;
    const std::uint8_t* a = m_wide_rows.data() + cell.first * width;
    if (cell.count == 1 || (cell.count == 2 && m_same_as_next[cell.first])) {
      std::memcpy(row, a, width);
    } else if (cell.count == 2) {
      blend_rows(a, a + width, cell.weight[0], cell.weight[1], row, width);
    } else {
      for (std::size_t x = 0; x < width; ++x) {
        unsigned sum = 128;
        for (int k = 0; k < cell.count; ++k) sum += a[k * width + x] * unsigned{cell.weight[k]};
        row[x] = static_cast<std::uint8_t>(sum >> 8);
      }
    }
  }
}

}  // namespace kelmori

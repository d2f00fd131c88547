// SPDX-License-Identifier: MIT
#include "host/scaling/surface_scaler.h"

#include <algorithm>
#include <cstring>

namespace kelmori {
namespace {

// a and b mixed, `weight` / 256 of b (weight above 0), channel by channel.
std::uint32_t mix(std::uint32_t a, std::uint32_t b, int weight) {
  // Two channels share each 32-bit product, 16 bits apart. The weights add up to 256, so a channel
  // reaches at most 255 * 256 = 65280 and never carries into its neighbour. Fractions are dropped:
  // 0 and 255 at weight 128 give 127, while equal values stay exact.
  const std::uint32_t w = static_cast<std::uint32_t>(weight);
  const std::uint32_t v = 256 - w;
  const std::uint32_t odd = (((a & 0x00FF00FFu) * v + (b & 0x00FF00FFu) * w) >> 8) & 0x00FF00FFu;
  // Shifted down before multiplying so the top channel cannot overflow; the products then already
  // lie in their final bytes and need only the mask.
  const std::uint32_t even =
      (((a >> 8) & 0x00FF00FFu) * v + ((b >> 8) & 0x00FF00FFu) * w) & 0xFF00FF00u;
  return odd | even;
}

}  // namespace

// Gives each output pixel along one axis its first native pixel and the share, in 1/256, of the
// one after it. A weight other than 0 is given only where that next pixel exists, so callers may
// read first + 1 without a bounds check.
std::vector<SurfaceScaler::Tap> SurfaceScaler::taps(int native, int prescale, int picture,
                                                    bool smooth) {
  std::vector<Tap> taps(static_cast<std::size_t>(std::max(picture, 0)));
  if (!smooth) {
    for (int i = 0; i < picture; ++i) taps[i] = {std::min(i / prescale, native - 1), 0};
    return taps;
  }
  // Output pixel i samples the blocks at texel coordinate (i + 1/2) * blocks / picture - 1/2,
  // between texels t and t + 1; the texture's edges clamp.
  const long long blocks = static_cast<long long>(native) * prescale;
  for (int i = 0; i < picture; ++i) {
    // Kept as a whole-number fraction so no rounding builds up along the axis. With 320 native
    // pixels, prescale 5 and picture 1440, i = 4 gives 12960 / 2880: texel 4, rest 1440. Texels 4
    // and 5 belong to native pixels 0 and 1, so the weight is 128.
    const long long numerator = (2LL * i + 1) * blocks - picture;  // over 2 * picture
    // The numerator is negative only when the picture is larger than the blocks. Plain division
    // would truncate to texel 0 with a negative rest; -1 sends it to the clamp below.
    long long texel = numerator >= 0 ? numerator / (2LL * picture) : -1;
    long long rest = numerator - texel * 2LL * picture;
    if (texel < 0) texel = 0, rest = 0;
    if (texel >= blocks - 1) texel = blocks - 1, rest = 0;
    const int first = static_cast<int>(texel / prescale);
    const int second = static_cast<int>(std::min(texel + 1, blocks - 1) / prescale);
    // Two texels inside one native pixel have the same colour, so no mix is needed. Where they
    // differ, the rounded weight can reach 256, which mix treats as all of the second.
    const int weight =
        second == first ? 0 : static_cast<int>((rest * 256 + picture) / (2LL * picture));
    taps[i] = {first, std::min(weight, 256)};
  }
  return taps;
}

// Rebuilds the taps, runs and line buffers only when the native size or the layout changes. They
// are in picture coordinates, so the output's size and clipping don't matter here.
void SurfaceScaler::prepare(const FrameView& view, const PictureLayout& layout) {
  if (view.width == m_width && view.height == m_height && layout == m_layout) return;
  m_width = view.width;
  m_height = view.height;
  m_layout = layout;
  m_columns = taps(m_width, layout.prescale_x, layout.picture.w, layout.smooth);
  m_rows = taps(m_height, layout.prescale_y, layout.picture.h, layout.smooth);
  // Runs of columns with the same tap: a native pixel's pure columns, then its edge's mix.
  m_column_runs.clear();
  for (int x = 0; x < static_cast<int>(m_columns.size()); ++x) {
    // The empty test comes first, so column 0 never looks at x - 1.
    if (m_column_runs.empty() || !(m_columns[x] == m_columns[x - 1])) {
      m_column_runs.push_back({x, x + 1, m_columns[x]});
    } else {
      m_column_runs.back().end = x + 1;
    }
  }
  m_line_a.resize(m_columns.size());
  m_line_b.resize(m_columns.size());
}

// Draws the part of the picture that lies inside the output and returns the output rows written,
// as half-open spans with adjacent rows merged. Pixels beside the picture are not touched. With
// `changed_rows`, one flag per native row, output rows that use no changed row are skipped, so
// `out` must still hold them from an earlier draw with the same layout.
std::vector<SurfaceScaler::RowSpan> SurfaceScaler::scale(const FrameView& view,
                                                         const PictureLayout& layout,
                                                         std::uint32_t* out, int out_w, int out_h,
                                                         int pitch,
                                                         const std::vector<bool>* changed_rows) {
  prepare(view, layout);
  const PixelRect& picture = layout.picture;
  const int x0 = std::max(0, picture.x), x1 = std::min(out_w, picture.x + picture.w);
  const int y0 = std::max(0, picture.y), y1 = std::min(out_h, picture.y + picture.h);
  std::vector<RowSpan> written;
  if (x0 >= x1 || y0 >= y1) return written;
  const auto row_of = [&](int y) {
    return reinterpret_cast<std::uint32_t*>(reinterpret_cast<std::uint8_t*>(out) +
                                            static_cast<std::ptrdiff_t>(y) * pitch);
  };
  // One native row across the whole width of the picture.
  const auto across = [&](int native_row, std::vector<std::uint32_t>& line) {
    const std::uint8_t* source = view.pixels + static_cast<std::size_t>(native_row) * m_width;
    for (const ColumnRun& run : m_column_runs) {
      const std::uint32_t a = m_colours[source[run.tap.first]];
      if (run.tap.weight == 0) {
        std::fill(line.begin() + run.begin, line.begin() + run.end, a);
      } else {
        // The blend across is done here, once per run, so the loop over output rows has only to
        // blend down.
        const std::uint32_t b = mix(a, m_colours[source[run.tap.first + 1]], run.tap.weight);
        std::fill(line.begin() + run.begin, line.begin() + run.end, b);
      }
    }
  };
  const int skip = x0 - picture.x;  // columns of the picture left of the output

  const std::size_t bytes = static_cast<std::size_t>(x1 - x0) * sizeof(std::uint32_t);
  // Which native row each line buffer holds, -1 for none. This starts afresh in each call because
  // the pixels may have changed since the last.
  int line_a_row = -1, line_b_row = -1;
  for (int y = y0; y < y1; ++y) {
    const Tap& tap = m_rows[y - picture.y];
    // The second row counts only when it has weight; for the last native row, first + 1 would lie
    // past the end of the flags.
    if (changed_rows != nullptr && !(*changed_rows)[tap.first] &&
        !(tap.weight != 0 && (*changed_rows)[tap.first + 1])) {
      continue;
    }
    if (!written.empty() && written.back().y1 == y) {
      written.back().y1 = y + 1;
    } else {
      written.push_back({y, y + 1});
    }
    std::uint32_t* target = row_of(y) + x0;
    // An equal tap passed the same `changed_rows` test, so the row above was written in this call
    // and is current.
    if (y > y0 && tap == m_rows[y - 1 - picture.y]) {
      // Most rows repeat the one above.
      std::memcpy(target, row_of(y - 1) + x0, bytes);
      continue;
    }
    if (line_a_row != tap.first) {
      // Going down, the second row of one blend is often the first of the next; swapping the
      // buffers saves scaling it across again.
      if (line_b_row == tap.first) {
        std::swap(m_line_a, m_line_b);
        std::swap(line_a_row, line_b_row);
      } else {
        across(tap.first, m_line_a);
        line_a_row = tap.first;
      }
    }
    if (tap.weight == 0) {
      std::memcpy(target, m_line_a.data() + skip, bytes);
      continue;
    }
    if (line_b_row != tap.first + 1) {
      across(tap.first + 1, m_line_b);
      line_b_row = tap.first + 1;
    }
    const std::uint32_t* a = m_line_a.data() + skip;
    const std::uint32_t* b = m_line_b.data() + skip;
    for (int x = 0; x < x1 - x0; ++x) target[x] = mix(a[x], b[x], tap.weight);
  }
  return written;
}

}  // namespace kelmori

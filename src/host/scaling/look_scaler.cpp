// SPDX-License-Identifier: MIT
#include "host/scaling/look_scaler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace kelmori {
namespace {

// The row loops below are built twice where the compiler can, for AVX2 and for the baseline,
// the one the processor runs chosen at load time; their integer arithmetic gives the same
// bytes either way.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && \
    !defined(__SANITIZE_ADDRESS__)
#define KELMORI_ROW_LOOP __attribute__((target_clones("avx2", "default")))
#else
#define KELMORI_ROW_LOOP
#endif

// out = (a * wa + b * wb) / 256, rounded.
KELMORI_ROW_LOOP void blend_two(const std::uint8_t* __restrict a, const std::uint8_t* __restrict b,
                                std::uint16_t wa, std::uint16_t wb, std::uint8_t* __restrict out,
                                std::size_t width) {
  // The sum has to fit 16 bits, which it does while wa + wb is at most 256: 255 * 256 + 128 =
  // 65408.
  for (std::size_t x = 0; x < width; ++x) {
    out[x] =
        static_cast<std::uint8_t>(static_cast<std::uint16_t>(a[x] * wa + b[x] * wb + 128) >> 8);
  }
}

// out = min(255, v * gain / 256), the gain in 1/256 below 1024: the high half of a 16-bit
// product, which vector units have an instruction for.
KELMORI_ROW_LOOP void apply_gain(const std::uint8_t* __restrict v,
                                 const std::uint16_t* __restrict gain, std::uint8_t* __restrict out,
                                 std::size_t width) {
  // Putting 128 in the low byte adds half a step to v before the multiplication. A gain of 256
  // then gives v back unchanged, and v = 200 with a gain of 384 comes to 300 and is held at 255.
  for (std::size_t x = 0; x < width; ++x) {
    const std::uint16_t a = static_cast<std::uint16_t>(v[x] << 8 | 128);
    const std::uint16_t p = static_cast<std::uint16_t>((std::uint32_t{a} * gain[x]) >> 16);
    out[x] = static_cast<std::uint8_t>(p > 255 ? 255 : p);
  }
}

// Columns 1 to n - 2 of a blurred row.
KELMORI_ROW_LOOP void blur_inner(const std::uint8_t* __restrict s, std::uint16_t side,
                                 std::uint16_t centre, std::uint8_t* __restrict out, int n) {
  // Both ends are left to widen(), which repeats the edge pixel there; with n of 2 or less this
  // loop does nothing.
  for (int x = 1; x + 1 < n; ++x) {
    out[x] = static_cast<std::uint8_t>(
        static_cast<std::uint16_t>(side * (s[x - 1] + s[x + 1]) + centre * s[x] + 128) >> 8);
  }
}

// BT.709 limited range in 1/256: Y' from R'G'B' (white 235, black 16), and Cb, Cr from
// the mean R'G'B' of four pixels (grey 128), in 16-bit arithmetic.
KELMORI_ROW_LOOP void chroma_row(const std::uint8_t* __restrict r0,
                                 const std::uint8_t* __restrict g0,
                                 const std::uint8_t* __restrict b0,
                                 const std::uint8_t* __restrict r1,
                                 const std::uint8_t* __restrict g1,
                                 const std::uint8_t* __restrict b1, std::uint8_t* __restrict u,
                                 std::uint8_t* __restrict v, std::size_t half) {
  // Each set of weights adds up to 0, so a grey lands on 128 exactly. No product sum goes beyond
  // 113 * 255 + 128 = 28943 in size, which a signed 16-bit lane holds. Pure red gives v = 128 +
  // (112 * 255 + 128 >> 8) = 240.
  for (std::size_t x = 0; x < half; ++x) {
    // Two neighbouring bytes read as one 16-bit word and added up: contiguous loads, which
    // vectorise without the shuffles that reading every other byte takes (the sum is the
    // same in either byte order).
    const auto pair = [&](const std::uint8_t* a) {
      std::uint16_t word;
      std::memcpy(&word, a + 2 * x, 2);
      return static_cast<std::uint16_t>((word & 0xFF) + (word >> 8));
    };
    const auto mean = [&](const std::uint8_t* a, const std::uint8_t* c) {
      // Four bytes add up to 1020 at most, so the rounded mean stays within 255.
      return static_cast<std::int16_t>((pair(a) + pair(c) + 2) >> 2);
    };
    const std::int16_t mr = mean(r0, r1), mg = mean(g0, g1), mb = mean(b0, b1);
    u[x] = static_cast<std::uint8_t>(
        128 + (static_cast<std::int16_t>(-26 * mr - 87 * mg + 113 * mb + 128) >> 8));
    v[x] = static_cast<std::uint8_t>(
        128 + (static_cast<std::int16_t>(112 * mr - 102 * mg - 10 * mb + 128) >> 8));
  }
}

// One multiplication replaces the three of a colour row, because a mono row has a single intensity
// and `k` already holds the phosphor's share of Y'. `k` is at most 47 + 157 + 16 = 220, so the
// product fits 16 bits and full intensity reaches at most 16 + 219 = 235.
KELMORI_ROW_LOOP void mono_luma_row(const std::uint8_t* __restrict in, std::uint16_t k,
                                    std::uint8_t* __restrict y, std::size_t width) {
  for (std::size_t x = 0; x < width; ++x) {
    y[x] = static_cast<std::uint8_t>(16 + (static_cast<std::uint16_t>(in[x] * k + 128) >> 8));
  }
}

// Averages the intensities of a 2 by 2 block first and then scales that one mean by the phosphor's
// signed Cb and Cr factors. Intensity 0 gives 128 in both planes, which is no colour, whatever the
// phosphor. An odd last column has no block of its own and is left out by `half`.
KELMORI_ROW_LOOP void mono_chroma_row(const std::uint8_t* __restrict i0,
                                      const std::uint8_t* __restrict i1, std::int16_t kcb,
                                      std::int16_t kcr, std::uint8_t* __restrict u,
                                      std::uint8_t* __restrict v, std::size_t half) {
  for (std::size_t x = 0; x < half; ++x) {
    const std::size_t i = 2 * x;
    const auto mean = static_cast<std::int16_t>((i0[i] + i0[i + 1] + i1[i] + i1[i + 1] + 2) >> 2);
    u[x] = static_cast<std::uint8_t>(128 + (static_cast<std::int16_t>(mean * kcb + 128) >> 8));
    v[x] = static_cast<std::uint8_t>(128 + (static_cast<std::int16_t>(mean * kcr + 128) >> 8));
  }
}

// Each channel's row with its gains (kept for the chroma) and the row's Y', in one pass.
KELMORI_ROW_LOOP void gained_luma_row(const std::uint8_t* const rows[3],
                                      const std::uint16_t* const gains[3],
                                      std::uint8_t* __restrict r_out,
                                      std::uint8_t* __restrict g_out,
                                      std::uint8_t* __restrict b_out,
                                      std::uint8_t* __restrict y_out, std::size_t width) {
  // The restrict promise on a parameter does not reach pointers held inside an array, so each one
  // is copied to a local that carries it. Without that the compiler has to allow for the outputs
  // overlapping the inputs.
  const std::uint8_t* __restrict r = rows[0];
  const std::uint8_t* __restrict g = rows[1];
  const std::uint8_t* __restrict b = rows[2];
  const std::uint16_t* __restrict gr = gains[0];
  const std::uint16_t* __restrict gg = gains[1];
  const std::uint16_t* __restrict gb = gains[2];
  const auto gained = [](std::uint8_t v, std::uint16_t gain) {
    const std::uint16_t a = static_cast<std::uint16_t>(v << 8 | 128);
    const std::uint16_t p = static_cast<std::uint16_t>((std::uint32_t{a} * gain) >> 16);
    return p > 255 ? std::uint16_t{255} : p;
  };
  for (std::size_t x = 0; x < width; ++x) {
    const std::uint16_t rv = gained(r[x], gr[x]), gv = gained(g[x], gg[x]),
                        bv = gained(b[x], gb[x]);
    r_out[x] = static_cast<std::uint8_t>(rv);
    g_out[x] = static_cast<std::uint8_t>(gv);
    b_out[x] = static_cast<std::uint8_t>(bv);
    // The weights add up to 220, so the sum is at most 220 * 255 + 128 = 56228 and fits 16 bits:
    // white gives 16 + 219 = 235 and black 16. The gained values are used here, so Y' and the
    // chroma worked out later from the stored rows agree.
    y_out[x] = static_cast<std::uint8_t>(
        16 + (static_cast<std::uint16_t>(47 * rv + 157 * gv + 16 * bv + 128) >> 8));
  }
}

// A row of 32-bit pixels from each channel's values and gains, as apply_gain reckons them,
// in one pass.
KELMORI_ROW_LOOP void pack_gained(const std::uint8_t* const rows[3],
                                  const std::uint16_t* const gains[3],
                                  std::uint32_t* __restrict out, std::size_t width,
                                  const LookScaler::PixelFormat& format) {
  const std::uint8_t* __restrict r = rows[0];
  const std::uint8_t* __restrict g = rows[1];
  const std::uint8_t* __restrict b = rows[2];
  const std::uint16_t* __restrict gr = gains[0];
  const std::uint16_t* __restrict gg = gains[1];
  const std::uint16_t* __restrict gb = gains[2];
  // Copied to locals so that the loop need not read them again through the reference for each
  // pixel.
  const int rs = format.red_shift, gs = format.green_shift, bs = format.blue_shift;
  const std::uint32_t alpha = format.alpha;
  const auto gained = [](std::uint8_t v, std::uint16_t gain) {
    const std::uint16_t a = static_cast<std::uint16_t>(v << 8 | 128);
    const std::uint16_t p = static_cast<std::uint16_t>((std::uint32_t{a} * gain) >> 16);
    // Widened to 32 bits before the shift, since a channel may be moved up to the top byte.
    return std::uint32_t{p > 255 ? std::uint16_t{255} : p};
  };
  for (std::size_t x = 0; x < width; ++x) {
    out[x] =
        alpha | gained(r[x], gr[x]) << rs | gained(g[x], gg[x]) << gs | gained(b[x], gb[x]) << bs;
  }
}

}  // namespace

// One output row of crt's: each channel's values before their gains, and the row's gains.
struct LookScaler::CrtRow {
  // These point either into m_wide or into `blend` below, so they hold until the next
  // set_crt_row() on this object or the next widen_rows().
  const std::uint8_t* v[3] = {};
  const std::uint16_t* const* gains = nullptr;
  std::array<std::vector<std::uint8_t>, 3> blend;  // two native rows blended
};

// Works out the product of a row's gain and the column gains once per distinct row gain and keeps
// it, as scan lines repeat the same few gains down the picture. The tables sit behind a
// unique_ptr, so pointers handed out earlier stay good when further gains are added.
const std::uint16_t* const* LookScaler::gains_for(std::uint16_t row_gain) {
  std::unique_ptr<Gains>& found = m_gains[row_gain];
  if (!found) {
    found = std::make_unique<Gains>();
    for (int c = 0; c < m_channels; ++c) {
      const std::vector<std::uint16_t>& column = m_tables.column_gain[c];
      found->rows[c].resize(column.size());
      for (std::size_t x = 0; x < column.size(); ++x) {
        // Both factors are in 1/256, and so is the rounded product: a column of 179 under a row of
        // 400 gives 280. The cap at 1023 keeps the range that apply_gain and its two in-loop
        // copies are written for.
        found->rows[c][x] = static_cast<std::uint16_t>(
            std::min<std::uint32_t>(1023, (std::uint32_t{column[x]} * row_gain + 128) >> 8));
      }
      found->pointers[c] = found->rows[c].data();
    }
  }
  return found->pointers;
}

// Sets up the tables and the row buffers for one look and one pair of sizes; another size or look
// takes another scaler. A mono look has equal values in its three channels, so it is carried as
// one channel and coloured at the end. m_channels is worked out from m_tables, which therefore has
// to be declared before it in the class.
LookScaler::LookScaler(Look look, int source_width, int source_height, int width, int height)
    : m_tables(look_tables(look, source_width, source_height, width, height)),
      m_sharp(source_width, source_height, width, height),
      m_channels(m_tables.mono ? 1 : 3) {
  for (int c = 0; c < 3; ++c) {
    for (std::size_t n = 0; n < 16; ++n) {
      const Rgb& colour = m_tables.colours[n];
      m_values[c][n] = c == 0 ? colour.r : c == 1 ? colour.g : colour.b;
    }
  }
  const std::size_t w = static_cast<std::size_t>(width);
  // One plane per channel, each with a row for every native row, already at the output width:
  // channel c of native row r starts at (c * source_height + r) * w. For 320x200 drawn 1600 wide
  // in colour that is 3 * 200 * 1600 = 960000 bytes.
  m_wide.resize(static_cast<std::size_t>(m_channels) * source_height * w);
  m_same_as_next.resize(static_cast<std::size_t>(source_height));
  m_scaled.resize(3 * w);
  for (auto& blend : m_blend) blend.resize(w);
  for (int c = 0; c < 3; ++c) {
    m_out[c].resize(w);
  }
  m_crt_pairs = !m_tables.mono && !m_tables.plain;
  // The shortcut of draw_crt_yuv420() describes an output row by two native rows at most. If even
  // one output row takes in more, as when the picture is shrunk, the whole picture goes through
  // the general draw() instead.
  for (const AxisTaps& cell : m_sharp.row_taps()) m_crt_pairs = m_crt_pairs && cell.count <= 2;
  if (m_crt_pairs) m_run_start.resize(static_cast<std::size_t>(source_height));
}

// Points `row` at the values and gains of output row y. It reads m_wide and m_same_as_next, so
// widen_rows() must have run for this picture, and it takes three channels for granted, which
// m_crt_pairs sees to.
void LookScaler::set_crt_row(int y, CrtRow& row) {
  const std::size_t w = static_cast<std::size_t>(m_tables.width);
  const std::size_t plane = static_cast<std::size_t>(m_tables.source_height) * w;
  const AxisTaps& cell = m_sharp.row_taps()[y];
  row.gains = gains_for(m_tables.row_gain[y]);
  for (int c = 0; c < 3; ++c) row.v[c] = m_wide.data() + c * plane + cell.first * w;
  // Two equal native rows would blend to themselves, so the widened row is used where it lies.
  if (cell.count < 2 || m_same_as_next[cell.first]) return;
  for (int c = 0; c < 3; ++c) {
    row.blend[c].resize(w);
    blend_two(row.v[c], row.v[c] + w, cell.weight[0], cell.weight[1], row.blend[c].data(), w);
    row.v[c] = row.blend[c].data();
  }
}

// Sums up what output row y is made of, so that equal keys mean equal bytes. Native rows are named
// by the first row of their run of equal rows: with rows 10 to 14 alike, an output row between 12
// and 13 has the key {10, 10, 256, gain}, the same as one taken from row 10 alone.
std::array<int, 4> LookScaler::crt_row_key(int y) const {
  const AxisTaps& cell = m_sharp.row_taps()[y];
  const int gain = m_tables.row_gain[y];
  if (cell.count < 2 || m_same_as_next[cell.first]) {
    return {m_run_start[cell.first], m_run_start[cell.first], 256, gain};
  }
  // One weight is enough where the two add up to 256. With the run above, an output row between 14
  // and 15 weighted 64 and 192 gives {10, 15, 64, gain}.
  return {m_run_start[cell.first], m_run_start[cell.first + 1], cell.weight[0], gain};
}

// A pair of output rows is the same as an earlier pair wherever both take the same native
// rows (or equal ones: a flat background, or blank rows between lines of text) with the same
// weights and scan-line gains; the scan lines repeat every few rows, so such a pair is copied
// rather than worked out again.
void LookScaler::draw_crt_yuv420(const std::uint8_t* indices, std::uint8_t* const plane[3],
                                 const std::ptrdiff_t stride[3]) {
  const std::size_t w = static_cast<std::size_t>(m_tables.width);
  const std::size_t half = w / 2;
  widen_rows(indices);
  // Runs from the top down because each row takes over the start found for the row above: if rows
  // 0 to 2 are alike and row 3 differs, the starts are 0, 0, 0, 3.
  for (int r = 0; r < m_tables.source_height; ++r) {
    m_run_start[r] = r > 0 && m_same_as_next[r - 1] ? m_run_start[r - 1] : r;
  }
  std::array<std::vector<std::uint8_t>, 3> upper;  // the even row's channels, for the chroma
  for (auto& channel : upper) channel.resize(w);
  // Lives for one picture only, since run starts say nothing about the next picture's content and
  // the copies are read back from this call's planes.
  std::map<std::array<int, 8>, int> drawn;  // each pair's rows to its first output row
  CrtRow row;
  for (int y = 0; y < m_tables.height; y += 2) {
    const bool pair = y + 1 < m_tables.height;
    if (pair) {
      const std::array<int, 4> even = crt_row_key(y), odd = crt_row_key(y + 1);
      // Keyed on both rows together because they share one chroma row. `first` is true when the
      // pair is new, and its y is then stored for later pairs to copy from.
      const auto [found, first] = drawn.try_emplace(
          {even[0], even[1], even[2], even[3], odd[0], odd[1], odd[2], odd[3]}, y);
      if (!first) {
        // A stored pair lies above this one and is fully drawn, so its rows can be read back from
        // the output. Chroma rows are at half the height: rows 8 and 9 use chroma row 4.
        const int from = found->second;
        std::memcpy(plane[0] + y * stride[0], plane[0] + from * stride[0], w);
        std::memcpy(plane[0] + (y + 1) * stride[0], plane[0] + (from + 1) * stride[0], w);
        std::memcpy(plane[1] + y / 2 * stride[1], plane[1] + from / 2 * stride[1], half);
        std::memcpy(plane[2] + y / 2 * stride[2], plane[2] + from / 2 * stride[2], half);
        continue;
      }
    }
    set_crt_row(y, row);
    // The gained channels go to `upper`, because drawing the odd row reuses both `row` and m_out
    // and the chroma needs both rows.
    gained_luma_row(row.v, row.gains, upper[0].data(), upper[1].data(), upper[2].data(),
                    plane[0] + y * stride[0], w);
    // With an odd height the last row has no partner: it gets its Y' but no chroma row.
    if (!pair) break;
    set_crt_row(y + 1, row);
    gained_luma_row(row.v, row.gains, m_out[0].data(), m_out[1].data(), m_out[2].data(),
                    plane[0] + (y + 1) * stride[0], w);
    chroma_row(upper[0].data(), upper[1].data(), upper[2].data(), m_out[0].data(), m_out[1].data(),
               m_out[2].data(), plane[1] + y / 2 * stride[1], plane[2] + y / 2 * stride[2], half);
  }
}

// Stretches one native row of colour numbers to the output width, one row per channel, and adds
// the beam's blur where the look has one.
void LookScaler::widen(const std::uint8_t* source, std::uint8_t* const wide[3]) {
  const int b = m_tables.blur;
  if (b == 0) {
    m_sharp.scale_index_row(source, m_values.data(), m_channels, wide);
    return;
  }
  const std::size_t n = static_cast<std::size_t>(m_tables.width);
  // Blurring needs the neighbours as they were, so the unblurred row goes to m_scaled first. With
  // b = 31, the centre weighs 194, and a lone 255 among zeros becomes 31, 193, 31.
  std::uint8_t* const scaled[3] = {m_scaled.data(), m_scaled.data() + n, m_scaled.data() + 2 * n};
  m_sharp.scale_index_row(source, m_values.data(), m_channels, scaled);
  // The beam's spot: each column takes `b` / 256 of each neighbour, the picture's edge
  // repeated beyond it.
  const auto centre = static_cast<std::uint16_t>(256 - 2 * b);
  const auto side = static_cast<std::uint16_t>(b);
  // 16-bit sums: side * 510 + centre * 255 + 128 is at most 256 * 255 + 128.
  const auto blurred = [&](std::uint16_t left, std::uint16_t middle, std::uint16_t right) {
    return static_cast<std::uint8_t>(
        static_cast<std::uint16_t>(side * (left + right) + centre * middle + 128) >> 8);
  };
  for (int c = 0; c < m_channels; ++c) {
    const std::uint8_t* s = scaled[c];
    std::uint8_t* out = wide[c];
    // In a picture one column wide the index comes to 0, so the pixel serves as its own neighbour
    // on both sides.
    out[0] = blurred(s[0], s[0], s[std::min<std::size_t>(1, n - 1)]);
    blur_inner(s, side, centre, out, static_cast<int>(n));
    // Skipped for a single column, which is already written and has no s[n - 2].
    if (n > 1) out[n - 1] = blurred(s[n - 2], s[n - 1], s[n - 1]);
  }
}

// Fills m_wide for the whole picture and notes which native rows equal the one below. It has to
// come first in every drawing, as all later steps read these two and not the colour numbers.
void LookScaler::widen_rows(const std::uint8_t* indices) {
  const int sw = m_tables.source_width, sh = m_tables.source_height;
  const std::size_t w = static_cast<std::size_t>(m_tables.width);
  const std::size_t plane = static_cast<std::size_t>(sh) * w;
  for (int r = 0; r < sh; ++r) {
    const std::uint8_t* source = indices + static_cast<std::size_t>(r) * sw;
    // The last row counts as different, which also keeps the comparison from reading past the
    // picture.
    m_same_as_next[r] = r + 1 < sh && std::memcmp(source, source + sw, sw) == 0;
    std::uint8_t* wide[3] = {};
    for (int c = 0; c < m_channels; ++c) wide[c] = m_wide.data() + c * plane + r * w;
    if (r > 0 && m_same_as_next[r - 1]) {
      // The entry for r - 1 was set one turn earlier, so it belongs to this picture. The row is
      // copied rather than just referred to, because blending reads row `first` and the one right
      // after it in m_wide.
      for (int c = 0; c < m_channels; ++c) std::memcpy(wide[c], wide[c] - w, w);
    } else {
      widen(source, wide);
    }
  }
}

// Goes through the output rows from top to bottom, blends the native rows each one takes in and
// calls `row(y)`. With kGained the callback finds finished values in m_out. Without it, it finds
// unfinished ones in m_rows with their gains in m_gains_now, so that it can apply the gains and
// pack in a single pass. Either way they last for that call only, as the next row reuses the
// buffers.
template <bool kGained, typename Row>
void LookScaler::draw(const std::uint8_t* indices, Row&& row) {
  const std::size_t w = static_cast<std::size_t>(m_tables.width);
  const std::size_t plane = static_cast<std::size_t>(m_tables.source_height) * w;
  widen_rows(indices);
  const std::vector<AxisTaps>& taps = m_sharp.row_taps();
  for (int y = 0; y < m_tables.height; ++y) {
    const AxisTaps& cell = taps[y];
    const std::uint16_t* const* gains = gains_for(m_tables.row_gain[y]);
    for (int c = 0; c < m_channels; ++c) {
      const std::uint8_t* a = m_wide.data() + c * plane + cell.first * w;
      const std::uint8_t* v = a;
      // When the two native rows are equal, `v` stays on the widened row and the blend is saved.
      if (cell.count == 2 && !m_same_as_next[cell.first]) {
        blend_two(a, a + w, cell.weight[0], cell.weight[1], m_blend[c].data(), w);
        v = m_blend[c].data();
      } else if (cell.count > 2) {
        for (std::size_t x = 0; x < w; ++x) {
          // Starts at 128 to round the division by 256. Values 255, 0, 255 weighted 100, 100, 56
          // give 39780 + 128, and so 155.
          std::uint32_t sum = 128;
          for (int k = 0; k < cell.count; ++k) sum += a[k * w + x] * std::uint32_t{cell.weight[k]};
          m_blend[c][x] = static_cast<std::uint8_t>(sum >> 8);
        }
        v = m_blend[c].data();
      }
      if constexpr (kGained) {
        apply_gain(v, gains[c], m_out[c].data(), w);
      } else {
        m_rows[c] = v;
        m_gains_now[c] = gains[c];
      }
    }
    row(y);
  }
}

void LookScaler::draw_rgb(const std::uint8_t* indices, std::uint8_t* out, std::ptrdiff_t stride) {
  const std::size_t w = static_cast<std::size_t>(m_tables.width);
  if (m_tables.mono) {
    // Colouring is a lookup by intensity, after the gains and their cap at 255, so the brightest
    // pixel is the phosphor's own colour and keeps its hue. For the phosphor {255, 176, 0},
    // intensity 128 becomes {128, 88, 0}.
    std::array<std::array<std::uint8_t, 3>, 256> tinted{};
    for (int i = 0; i < 256; ++i) {
      const auto v = static_cast<std::uint8_t>(i);
      tinted[i] = {tint(v, m_tables.phosphor.r), tint(v, m_tables.phosphor.g),
                   tint(v, m_tables.phosphor.b)};
    }
    draw<true>(indices, [&](int y) {
      std::uint8_t* target = out + y * stride;
      for (std::size_t x = 0; x < w; ++x)
        std::memcpy(target + 3 * x, tinted[m_out[0][x]].data(), 3);
    });
    return;
  }
  draw<true>(indices, [&](int y) {
    std::uint8_t* target = out + y * stride;
    for (std::size_t x = 0; x < w; ++x) {
      target[3 * x] = m_out[0][x];
      target[3 * x + 1] = m_out[1][x];
      target[3 * x + 2] = m_out[2][x];
    }
  });
}

// Draws into 32-bit pixels and returns whether some pixel still shows afterglow. While it is true,
// drawing the same picture again gives a darker glow; once it is false, the same picture gives the
// same pixels. Colour looks return false whatever `afterglow` says.
bool LookScaler::draw_packed(const std::uint8_t* indices, std::uint32_t* out, std::ptrdiff_t pitch,
                             const PixelFormat& format, bool afterglow) {
  const std::size_t w = static_cast<std::size_t>(m_tables.width);
  const auto row_of = [&](int y) {
    // `pitch` counts bytes, not pixels, so the step is taken on a byte pointer.
    return reinterpret_cast<std::uint32_t*>(reinterpret_cast<std::uint8_t*>(out) + y * pitch);
  };
  if (m_tables.mono) {
    std::array<std::uint32_t, 256> tinted{};
    for (int i = 0; i < 256; ++i) {
      const auto v = static_cast<std::uint8_t>(i);
      tinted[i] = format.alpha | std::uint32_t{tint(v, m_tables.phosphor.r)} << format.red_shift |
                  std::uint32_t{tint(v, m_tables.phosphor.g)} << format.green_shift |
                  std::uint32_t{tint(v, m_tables.phosphor.b)} << format.blue_shift;
    }
    const int kept = static_cast<int>(std::lround(256 * m_tables.persistence));
    if (!afterglow || kept == 0) {
      // Forgets the old glow, so that switching afterglow back on starts from dark and not from a
      // picture shown long before.
      m_glow.clear();
      draw<true>(indices, [&](int y) {
        std::uint32_t* target = row_of(y);
        for (std::size_t x = 0; x < w; ++x) target[x] = tinted[m_out[0][x]];
      });
      return false;
    }
    // The phosphor still glows with a share of what it showed a refresh ago, where that is
    // brighter than what the beam draws now.
    const bool first = m_glow.size() != w * static_cast<std::size_t>(m_tables.height);
    // Also the case of the first drawing with afterglow: all zeros, so nothing glows yet.
    if (first) m_glow.assign(w * static_cast<std::size_t>(m_tables.height), 0);
    bool glowing = false;
    draw<true>(indices, [&](int y) {
      std::uint32_t* target = row_of(y);
      std::uint8_t* glow = m_glow.data() + static_cast<std::size_t>(y) * w;
      const std::uint8_t* now = m_out[0].data();
      for (std::size_t x = 0; x < w; ++x) {
        // Rounding down lets the glow die out completely. With a persistence of 0.30, `kept` is
        // 77, and a pixel of 200 that goes dark fades through 60, 18, 5 and 1 to 0.
        const int left = glow[x] * kept >> 8;
        const int shown = std::max<int>(now[x], left);
        glowing = glowing || left > now[x];
        // What was shown is stored, glow included, and as an intensity before colouring, so the
        // next refresh fades from there.
        glow[x] = static_cast<std::uint8_t>(shown);
        target[x] = tinted[shown];
      }
    });
    return glowing;
  }
  draw<false>(indices, [&](int y) { pack_gained(m_rows, m_gains_now, row_of(y), w, format); });
  return false;
}

// Draws Y' at full size and one Cb and Cr for each 2 by 2 block, by one of three ways: the
// pair-copying one for crt, a single-channel one for mono looks, and the general one for the rest.
void LookScaler::draw_yuv420(const std::uint8_t* indices, std::uint8_t* const plane[3],
                             const std::ptrdiff_t stride[3]) {
  if (m_crt_pairs) {
    draw_crt_yuv420(indices, plane, stride);
    return;
  }
  const std::size_t w = static_cast<std::size_t>(m_tables.width);
  const std::size_t half = w / 2;
  // The even row's channels, kept for the chroma of the pair.
  std::array<std::vector<std::uint8_t>, 3> upper;
  for (int c = 0; c < m_channels; ++c) upper[c].resize(w);
  if (m_tables.mono) {
    // Y', Cb and Cr of the phosphor's colour are each in proportion to the intensity.
    const Rgb p = m_tables.phosphor;
    // Does the weighting once for the phosphor at full brightness, with the weights used for
    // colour rows. For {255, 176, 0} it gives ky = 155, kcb = -86 and kcr = 42, so full intensity
    // comes out as Y' 170, Cb 42 and Cr 170.
    const auto per_level = [&](int kr, int kg, int kb) {
      return static_cast<std::int16_t>(std::lround((kr * p.r + kg * p.g + kb * p.b) / 255.0));
    };
    const std::int16_t ky = per_level(47, 157, 16), kcb = per_level(-26, -87, 113),
                       kcr = per_level(112, -102, -10);
    draw<true>(indices, [&](int y) {
      const std::uint8_t* in = m_out[0].data();
      mono_luma_row(in, static_cast<std::uint16_t>(ky), plane[0] + y * stride[0], w);
      // Even rows are put aside, because m_out is overwritten by the next row. The odd row then
      // completes the pair: rows 4 and 5 write chroma row 2. An even row left over at the bottom
      // writes no chroma.
      if (y % 2 == 0) {
        std::memcpy(upper[0].data(), in, w);
        return;
      }
      mono_chroma_row(upper[0].data(), in, kcb, kcr, plane[1] + y / 2 * stride[1],
                      plane[2] + y / 2 * stride[2], half);
    });
    return;
  }
  // Taken by a plain colour picture and by a crt one whose output rows draw on more than two
  // native rows.
  draw<false>(indices, [&](int y) {
    gained_luma_row(m_rows, m_gains_now, m_out[0].data(), m_out[1].data(), m_out[2].data(),
                    plane[0] + y * stride[0], w);
    const std::uint8_t *r = m_out[0].data(), *g = m_out[1].data(), *b = m_out[2].data();
    if (y % 2 == 0) {
      for (int c = 0; c < 3; ++c) std::memcpy(upper[c].data(), m_out[c].data(), w);
      return;
    }
    chroma_row(upper[0].data(), upper[1].data(), upper[2].data(), r, g, b,
               plane[1] + y / 2 * stride[1], plane[2] + y / 2 * stride[2], half);
  });
}

// Draws a single picture as tightly packed RGB. Any look but sharp gets a scaler made for this one
// call, so its tables are built and dropped each time.
std::vector<std::uint8_t> look_picture_rgb(const std::uint8_t* indices, int source_width,
                                           int source_height, int width, int height, Look look) {
  const std::size_t area = static_cast<std::size_t>(width) * height;
  std::vector<std::uint8_t> rgb(3 * area);
  if (look != Look::Sharp) {
    LookScaler(look, source_width, source_height, width, height)
        .draw_rgb(indices, rgb.data(), 3 * width);
    return rgb;
  }
  SharpScaler scaler(source_width, source_height, width, height);
  const RgbPalette palette = rgb_palette();
  std::vector<std::uint8_t> planes(3 * area);
  // SharpScaler works on one channel at a time, so the picture is scaled three times into planes
  // `area` bytes apart, and the loop below interleaves them: pixel i takes bytes i, area + i and 2
  // * area + i.
  scaler.scale(indices, palette.r, planes.data(), width);
  scaler.scale(indices, palette.g, planes.data() + area, width);
  scaler.scale(indices, palette.b, planes.data() + 2 * area, width);
  for (std::size_t i = 0; i < area; ++i) {
    for (std::size_t c = 0; c < 3; ++c) rgb[3 * i + c] = planes[c * area + i];
  }
  return rgb;
}

}  // namespace kelmori

// SPDX-License-Identifier: MIT
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "host/scaling/picture_layout.h"
#include "runtime/frame_view.h"

namespace kelmori {

// Scales a page onto its picture on the CPU, with the result a GPU gives for the same layout:
// each native pixel repeated into a prescale_x by prescale_y block, the blocks then filtered
// bilinearly onto the picture (or copied as they are when the layout is not smooth). Every
// output pixel mixes at most two native pixels across and two down, and only at their edges;
// the mixing weights of each column and row are worked out once per layout.
class SurfaceScaler {
 public:
  // `colours` maps a page byte to a 32-bit pixel whose four channels are 8 bits each.
  void set_colours(const std::array<std::uint32_t, 256>& colours) { m_colours = colours; }

  // Output rows y0 to y1 - 1.
  struct RowSpan {
    int y0, y1;
    friend bool operator==(const RowSpan&, const RowSpan&) = default;
  };

  // Writes the picture rectangle of `layout`, clipped to the output, into `out` (`pitch` bytes
  // a row, `out_w` x `out_h` pixels). The page's geometry is that of `view`. With
  // `changed_rows`, the output already holds this layout's picture of an earlier page, and only
  // the rows that draw on a native row marked in it are written. Returns the rows written.
  std::vector<RowSpan> scale(const FrameView& view, const PictureLayout& layout, std::uint32_t* out,
                             int out_w, int out_h, int pitch,
                             const std::vector<bool>* changed_rows = nullptr);

 private:
  // One output column's or row's source: native pixels `first` and `first + 1` (or `first`
  // alone when weight is 0), mixed with `weight` / 256 of the second.
  struct Tap {
    int first;
    int weight;
    friend bool operator==(const Tap&, const Tap&) = default;
  };
  static std::vector<Tap> taps(int native, int prescale, int picture, bool smooth);
  void prepare(const FrameView& view, const PictureLayout& layout);

  std::array<std::uint32_t, 256> m_colours{};
  int m_width = 0, m_height = 0;
  PictureLayout m_layout;
  struct ColumnRun {
    int begin, end;  // columns of the picture
    Tap tap;
  };
  std::vector<Tap> m_columns, m_rows;
  std::vector<ColumnRun> m_column_runs;
  std::vector<std::uint32_t> m_line_a, m_line_b;
};

}  // namespace kelmori

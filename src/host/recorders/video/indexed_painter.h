// SPDX-License-Identifier: MIT
#pragma once
#include <cstdint>
#include <vector>

#include "host/recorders/video/page_memo.h"
#include "host/recorders/video/video_sink.h"
#include "host/scaling/picture_layout.h"
#include "runtime/frame_view.h"

namespace kelmori {

// Paints the page on view into the one plane of colour numbers of an indexed video (ZMBV,
// GIF): every output pixel is the colour of the native pixel under its centre, so no colour
// but the palette's ever appears.
class IndexedPainter {
 public:
  enum class Placement {
    Fill,            // stretched over the whole frame, which is 4:3 as every mode is shown
    WholeMultiples,  // each native pixel the largest whole square block that fits, centred
  };

  IndexedPainter(int width, int height, Placement placement);

  // Paints `view` into `picture`, which holds the picture painted last: an unchanged page
  // costs a comparison only.
  void paint(const FrameView& view, const PicturePlanes& picture);

  // Where a page of this size goes in the frame.
  PixelRect place(int width, int height) const;

 private:
  int m_width, m_height;
  Placement m_placement;
  PageMemo m_last;
  PixelRect m_rect;            // where the page painted last went
  std::vector<int> m_columns;  // the native column of each output column of m_rect
};

}  // namespace kelmori

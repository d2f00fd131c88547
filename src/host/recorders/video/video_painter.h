// SPDX-License-Identifier: MIT
#pragma once
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "host/recorders/video/page_memo.h"
#include "host/recorders/video/video_sink.h"
#include "host/scaling/channel_palette.h"
#include "host/scaling/look_scaler.h"
#include "host/scaling/plane_scaler.h"
#include "runtime/frame_view.h"

namespace kelmori {

// Paints the page on view into the pictures of a video: scaled sharply to fill the whole 4:3
// frame (every mode of the display is shown at 4:3), in BT.709 4:2:0, with a look where one
// is asked for.
class VideoPainter {
 public:
  // The video's size; both sides even.
  VideoPainter(int width, int height, Look look = Look::Sharp);

  // Paints `view` into `picture`, which holds the picture painted last: an unchanged page
  // costs a comparison only.
  void paint(const FrameView& view, const PicturePlanes& picture);

 private:
  struct Scalers {
    SharpScaler luma;
    SharpScaler chroma;  // to the half-size chroma planes
  };
  Scalers& scalers_for(int width, int height);
  LookScaler& look_scaler_for(int width, int height);

  int m_width, m_height;
  Look m_look;
  std::map<std::pair<int, int>, LookScaler> m_look_scalers;  // by the page's size
  YuvPalette m_palette;
  std::map<std::pair<int, int>, Scalers> m_scalers;  // by the page's size
  PageMemo m_last;
};

}  // namespace kelmori

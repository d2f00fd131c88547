// SPDX-License-Identifier: MIT
#include "host/recorders/video/video_painter.h"

namespace kelmori {

// Turns a changed page into the three planes of a YUV picture, through a LookScaler when a look is
// set and otherwise through sharp scalers fed with the palette's y, cb and cr. Scalers are built
// at the first page of each size and kept, so going back to an earlier mode builds none.
VideoPainter::VideoPainter(int width, int height, Look look)
    : m_width(width), m_height(height), m_look(look), m_palette(bt709_palette()) {}

LookScaler& VideoPainter::look_scaler_for(int width, int height) {
  const auto key = std::make_pair(width, height);
  auto found = m_look_scalers.find(key);
  if (found == m_look_scalers.end()) {
    found = m_look_scalers.try_emplace(key, m_look, width, height, m_width, m_height).first;
  }
  return found->second;
}

VideoPainter::Scalers& VideoPainter::scalers_for(int width, int height) {
  const auto key = std::make_pair(width, height);
  auto found = m_scalers.find(key);
  if (found == m_scalers.end()) {
    // For a 640x480 video the second scaler fills 320x240; cb and cr share it, as only their
    // palette tables differ.
    found = m_scalers
                .emplace(key, Scalers{SharpScaler(width, height, m_width, m_height),
                                      SharpScaler(width, height, m_width / 2, m_height / 2)})
                .first;
  }
  return found->second;
}

void VideoPainter::paint(const FrameView& view, const PicturePlanes& picture) {
  if (!m_last.changed(view)) return;
  if (m_look != Look::Sharp) {
    look_scaler_for(view.width, view.height)
        .draw_yuv420(view.pixels, picture.plane, picture.stride);
    return;
  }
  Scalers& scalers = scalers_for(view.width, view.height);
  scalers.luma.scale(view.pixels, m_palette.y, picture.plane[0], picture.stride[0]);
  scalers.chroma.scale(view.pixels, m_palette.cb, picture.plane[1], picture.stride[1]);
  scalers.chroma.scale(view.pixels, m_palette.cr, picture.plane[2], picture.stride[2]);
}

}  // namespace kelmori

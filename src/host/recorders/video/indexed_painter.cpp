// SPDX-License-Identifier: MIT
#include "host/recorders/video/indexed_painter.h"

#include <cstring>

namespace kelmori {
namespace {

// The native index under the centre of output pixel `at` of `out`, for `native` pixels.
int nearest(int at, int out, int native) {
  return static_cast<int>((2LL * at + 1) * native / (2LL * out));
}

}  // namespace

IndexedPainter::IndexedPainter(int width, int height, Placement placement)
    : m_width(width), m_height(height), m_placement(placement) {}

PixelRect IndexedPainter::place(int width, int height) const {
  if (m_placement == Placement::Fill) return {0, 0, m_width, m_height};
  return layout_picture(m_width, m_height, width, height, 1, 1, PictureFit::PixelPerfect).picture;
}

void IndexedPainter::paint(const FrameView& view, const PicturePlanes& picture) {
  if (!m_last.changed(view)) return;
  std::uint8_t* const plane = picture.plane[0];
  const std::ptrdiff_t stride = picture.stride[0];
  const PixelRect rect = place(view.width, view.height);
  if (!(rect == m_rect)) {
    // A new mode: what the old one covered and the new one does not is black.
    for (int y = 0; y < m_height; ++y) std::memset(plane + y * stride, 0, m_width);
    m_rect = rect;
    m_columns.resize(rect.w);
  }
  for (int x = 0; x < rect.w; ++x) m_columns[x] = nearest(x, rect.w, view.width);
  int previous = -1;
  for (int y = 0; y < rect.h; ++y) {
    std::uint8_t* out = plane + (rect.y + y) * stride + rect.x;
    const int row = nearest(y, rect.h, view.height);
    if (row == previous) {
      std::memcpy(out, out - stride, rect.w);
      continue;
    }
    const std::uint8_t* in = view.pixels + static_cast<std::size_t>(row) * view.width;
    for (int x = 0; x < rect.w; ++x) out[x] = in[m_columns[x]];
    previous = row;
  }
}

}  // namespace kelmori

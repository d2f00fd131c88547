// SPDX-License-Identifier: MIT
#pragma once
#include <cstdint>
#include <vector>

#include "host/scaling/look.h"
#include "runtime/frame_view.h"

namespace kelmori {

// Puts the session's picture on the page's canvas, 4:3 and sharp by the window's rule: the
// native pixels repeated into whole blocks, one smooth step for the rest, letterboxed in
// black; drawn again when the canvas changes size.
class WebPresenter {
 public:
  // Hands the palette to the page.
  WebPresenter();
  // The colours from now on: the palette, or a mono look's (the 2D canvas draws no scan
  // lines); the picture on the canvas is drawn again in them.
  void set_look(Look look);
  Look look() const { return m_look; }
  // Draws `picture` (with what goes over it) if it changed, or the last one if the canvas
  // changed size.
  void present(const FrameView& picture, bool changed);
  // The picture last handed to the canvas, for a test; its size in `view`.
  const std::uint8_t* drawn(FrameView& view) const {
    view = m_view;
    return m_pixels.empty() ? nullptr : m_pixels.data();
  }

 private:
  void draw();

  Look m_look = Look::Sharp;
  FrameView m_view;
  std::vector<std::uint8_t> m_pixels;  // of the picture last drawn
  int m_canvas_w = 0;
  int m_canvas_h = 0;
};

}  // namespace kelmori

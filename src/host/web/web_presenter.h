// SPDX-License-Identifier: MIT
#pragma once
#include <cstdint>
#include <vector>

#include "host/scaling/look.h"
#include "runtime/frame_view.h"

namespace kelmori {

// Puts the session's picture on the page's canvas, 4:3 and sharp by the window's rule: the
// native pixels repeated into whole blocks, one smooth step for the rest, letterboxed in
// black; drawn again when the canvas changes size. With WebGL a look is drawn at the
// picture's size from the tables the recorder draws from (look_tables), where it has more
// than its colours at that size.
class WebPresenter {
 public:
  // Hands the palette to the page.
  WebPresenter();
  // The look from now on, where the page shows it (shows()); the picture on the canvas is
  // drawn again in it.
  void set_look(Look look);
  Look look() const { return m_look; }
  // Every look with WebGL; without, sharp and the mono looks as their colours.
  bool shows(Look look) const;
  // Draws `picture` (with what goes over it) if it differs from the last one drawn, or the
  // last one if the canvas changed size.
  void present(const FrameView& picture, bool changed);
  // The picture last handed to the canvas, for a test; its size in `view`.
  const std::uint8_t* drawn(FrameView& view) const {
    view = m_view;
    return m_pixels.empty() ? nullptr : m_pixels.data();
  }

 private:
  void draw();
  // Hands the look's tables for a picture of `width` x `height` to the page, where they are
  // other than last time; false where the 2D canvas draws it (no WebGL, only colours).
  bool hand_tables(int width, int height);

  Look m_look = Look::Sharp;
  FrameView m_view;
  std::vector<std::uint8_t> m_pixels;  // of the picture last drawn
  int m_canvas_w = 0;
  int m_canvas_h = 0;
  bool m_webgl = false;
  // What the page's WebGL drawer holds: the look and picture its tables are for.
  Look m_tables_look = Look::Sharp;
  int m_tables_w = 0, m_tables_h = 0, m_tables_source_w = 0, m_tables_source_h = 0;
  bool m_tables_drawn = false;
};

}  // namespace kelmori

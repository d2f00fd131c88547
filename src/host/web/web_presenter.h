#pragma once
#include <cstdint>
#include <vector>

#include "host/web/web_machine.h"

namespace kelmori {

// Puts the machine's newest picture on the page's canvas, 4:3 and sharp by the window's rule:
// the native pixels repeated into whole blocks, one smooth step for the rest, letterboxed in
// black; drawn again when the canvas changes size.
class WebPresenter {
 public:
  // Hands the palette to the page.
  WebPresenter();
  // Draws the newest picture if it or the canvas changed; true when a new picture was drawn.
  bool present(const WebMachine& machine);
  // The picture last drawn, its serial in the machine (for a page copy waiting for it).
  std::uint64_t serial() const { return m_serial; }
  // A new machine: its pictures count from the start.
  void reset() { m_serial = 0; }

 private:
  void draw();

  std::uint64_t m_serial = 0;
  FrameView m_view;
  std::vector<std::uint8_t> m_pixels;  // of the picture last drawn
  int m_canvas_w = 0;
  int m_canvas_h = 0;
};

}  // namespace kelmori

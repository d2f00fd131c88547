#pragma once
#include <cstdint>
#include <string>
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
  // Draws the newest picture if it, the canvas or the line over it changed; true when a new
  // picture was drawn. `line`, when not empty, goes over the picture, never into the demo's.
  bool present(const WebMachine& machine, const std::string& line);
  // The picture last drawn, its serial in the machine (for a page copy waiting for it).
  std::uint64_t serial() const { return m_serial; }
  // The picture last handed to the canvas, with the line over it, for a test; its size in
  // `view`.
  const std::uint8_t* drawn(FrameView& view) const {
    view = m_view;
    return m_pixels.empty() ? nullptr : m_line.empty() ? m_pixels.data() : m_with_line.data();
  }
  // A new machine: its pictures count from the start.
  void reset() { m_serial = 0; }

 private:
  void draw();

  std::uint64_t m_serial = 0;
  FrameView m_view;
  std::vector<std::uint8_t> m_pixels;  // of the picture last drawn
  std::string m_line;                  // over it
  std::vector<std::uint8_t> m_with_line;
  int m_canvas_w = 0;
  int m_canvas_h = 0;
};

}  // namespace kelmori

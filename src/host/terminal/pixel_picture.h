// SPDX-License-Identifier: MIT
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "host/terminal/cell_layout.h"
#include "host/scaling/look.h"
#include "host/terminal/kitty_image.h"
#include "host/terminal/sixel_image.h"
#include "host/terminal/terminal_graphics.h"
#include "runtime/frame_view.h"

namespace kelmori {

// The page as real pixels, in kitty graphics or sixels, for the terminals that show them: only
// when it differs from what the terminal shows. Kitty gets the page's own pixels, compressed,
// and scales them onto the cells itself; sixels are drawn at the terminal's pixels.
class PixelPicture {
 public:
  explicit PixelPicture(TerminalGraphics::Pixels pixels);

  // Appends what shows `page` on the cells of `where`, each `cell_w` x `cell_h` pixels, and
  // returns true; returns false with nothing appended where the terminal shows it already.
  bool draw(const FrameView& page, CellRect where, int cell_w, int cell_h, std::string& out);
  // The terminal shows something else now: the next draw sends the picture again.
  void forget() { m_shown = false; }
  // The colours the page is drawn in from the next draw on: a mono look's, or the palette.
  void set_look(Look look);
  // Appends what takes the picture off the screen, where the terminal keeps it apart from the
  // text (kitty).
  void append_removal(std::string& out) const;

 private:
  TerminalGraphics::Pixels m_pixels;
  KittyImage m_kitty;
  SixelImage m_sixels;
  std::array<Rgb, 16> m_palette = kPalette;
  // What the terminal shows.
  bool m_shown = false;
  std::vector<std::uint8_t> m_page;
  int m_width = 0, m_height = 0;
  CellRect m_where;
  int m_cell_w = 0, m_cell_h = 0;
};

}  // namespace kelmori

#pragma once
#include <chafa.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/terminal/cell_layout.h"
#include "host/terminal/terminal_graphics.h"
#include "runtime/frame_view.h"

namespace kelmori {

// The page as real pixels, in kitty graphics or sixels by libchafa, for the terminals that
// show them: the whole picture, scaled into its cells, each time it changes.
class PixelPicture {
 public:
  PixelPicture(TerminalGraphics::Pixels pixels, const std::vector<std::string>& environment);
  ~PixelPicture();
  PixelPicture(const PixelPicture&) = delete;
  PixelPicture& operator=(const PixelPicture&) = delete;

  // Appends what draws `view` into `where`; a cell is `cell_w` x `cell_h` pixels (sixels are
  // drawn at the terminal's pixels, kitty graphics at about the page's own).
  void draw(const FrameView& view, CellRect where, int cell_w, int cell_h, std::string& out);

 private:
  TerminalGraphics::Pixels m_pixels;
  ChafaTermInfo* m_info = nullptr;
  ChafaCanvas* m_canvas = nullptr;
  CellRect m_where;
  int m_cell_w = 0, m_cell_h = 0;
  std::vector<std::uint32_t> m_rgba;
};

}  // namespace kelmori

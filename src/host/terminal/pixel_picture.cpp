// SPDX-License-Identifier: MIT
#include "host/terminal/pixel_picture.h"

#include <algorithm>

namespace kelmori {

PixelPicture::PixelPicture(TerminalGraphics::Pixels pixels) : m_pixels(pixels) {}

bool PixelPicture::draw(const FrameView& page, CellRect where, int cell_w, int cell_h,
                        std::string& out) {
  const std::size_t size = static_cast<std::size_t>(page.width) * page.height;
  const bool same = m_shown && page.width == m_width && page.height == m_height &&
                    where == m_where && cell_w == m_cell_w && cell_h == m_cell_h &&
                    std::equal(page.pixels, page.pixels + size, m_page.begin());
  if (same) return false;
  m_page.assign(page.pixels, page.pixels + size);
  m_width = page.width;
  m_height = page.height;
  m_where = where;
  m_cell_w = cell_w;
  m_cell_h = cell_h;
  m_shown = true;
  if (m_pixels == TerminalGraphics::Pixels::Kitty) {
    m_kitty.append(page, where, m_palette, out);
  } else {
    // 4:3 within the cells, in whole bands of six pixel rows, so that the last ends within
    // the picture's cells: a terminal moves the cursor below the last band, which must not be
    // past the screen's last row.
    const int most = std::min(where.rows * cell_h, where.columns * cell_w * 3 / 4);
    const int height = most >= 6 ? most / 6 * 6 : most;
    const int width = std::min(where.columns * cell_w, (height * 4 + 1) / 3);
    out += "\x1b[" + std::to_string(where.y + 1) + ";" + std::to_string(where.x + 1) + "H";
    m_sixels.append(page, width, height, m_palette, out);
  }
  return true;
}

void PixelPicture::set_look(Look look) {
  m_palette = look_palette(look);
  m_shown = false;
}

void PixelPicture::append_removal(std::string& out) const {
  if (m_pixels == TerminalGraphics::Pixels::Kitty) m_kitty.append_delete(out);
}

}  // namespace kelmori

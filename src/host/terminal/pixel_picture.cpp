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
    m_kitty.append(page, where, out);
  } else {
    out += "\x1b[" + std::to_string(where.y + 1) + ";" + std::to_string(where.x + 1) + "H";
    m_sixels.append(page, where.columns * cell_w, where.rows * cell_h, out);
  }
  return true;
}

void PixelPicture::append_removal(std::string& out) const {
  if (m_pixels == TerminalGraphics::Pixels::Kitty) m_kitty.append_delete(out);
}

}  // namespace kelmori

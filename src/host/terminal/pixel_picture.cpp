#include "host/terminal/pixel_picture.h"

#include <algorithm>
#include <cstring>

#include "runtime/palette.h"

namespace kelmori {

PixelPicture::PixelPicture(TerminalGraphics::Pixels pixels,
                           const std::vector<std::string>& environment)
    : m_pixels(pixels) {
  std::vector<gchar*> envp;
  for (const std::string& entry : environment) envp.push_back(const_cast<gchar*>(entry.c_str()));
  envp.push_back(nullptr);
  m_info = chafa_term_db_detect(chafa_term_db_get_default(), envp.data());
}

PixelPicture::~PixelPicture() {
  if (m_canvas != nullptr) chafa_canvas_unref(m_canvas);
  chafa_term_info_unref(m_info);
}

void PixelPicture::draw(const FrameView& view, CellRect where, int cell_w, int cell_h,
                        std::string& out) {
  if (m_pixels == TerminalGraphics::Pixels::Kitty) {
    // Kitty scales an image onto the cells it is placed in: the page's own pixels are enough,
    // a few hundred kilobytes a picture instead of the screen's many megabytes.
    cell_w = (view.width + where.columns - 1) / where.columns;
    cell_h = (view.height + where.rows - 1) / where.rows;
  }
  if (m_canvas == nullptr || where != m_where || cell_w != m_cell_w || cell_h != m_cell_h) {
    if (m_canvas != nullptr) chafa_canvas_unref(m_canvas);
    ChafaCanvasConfig* config = chafa_canvas_config_new();
    chafa_canvas_config_set_geometry(config, where.columns, where.rows);
    chafa_canvas_config_set_cell_geometry(config, cell_w, cell_h);
    chafa_canvas_config_set_pixel_mode(config, m_pixels == TerminalGraphics::Pixels::Kitty
                                                   ? CHAFA_PIXEL_MODE_KITTY
                                                   : CHAFA_PIXEL_MODE_SIXELS);
    chafa_canvas_config_set_canvas_mode(config, CHAFA_CANVAS_MODE_TRUECOLOR);
    chafa_canvas_config_set_dither_mode(config, CHAFA_DITHER_MODE_NONE);
    m_canvas = chafa_canvas_new(config);
    chafa_canvas_config_unref(config);
    m_where = where;
    m_cell_w = cell_w;
    m_cell_h = cell_h;
  }
  m_rgba.resize(static_cast<std::size_t>(view.width) * view.height);
  for (std::size_t i = 0; i < m_rgba.size(); ++i) {
    const Rgb rgb = kPalette[std::min<int>(view.pixels[i], 15)];
    const std::uint8_t bytes[4] = {rgb.r, rgb.g, rgb.b, 255};
    std::memcpy(&m_rgba[i], bytes, 4);
  }
  chafa_canvas_draw_all_pixels(m_canvas, CHAFA_PIXEL_RGBA8_UNASSOCIATED,
                               reinterpret_cast<const guint8*>(m_rgba.data()), view.width,
                               view.height, view.width * 4);
  // Kitty keeps every image placed: the last one goes before the next is shown.
  if (m_pixels == TerminalGraphics::Pixels::Kitty) out += "\x1b_Ga=d,q=2\x1b\\";
  out += "\x1b[" + std::to_string(where.y + 1) + ";" + std::to_string(where.x + 1) + "H";
  GString* printed = chafa_canvas_print(m_canvas, m_info);
  out.append(printed->str, printed->len);
  g_string_free(printed, TRUE);
}

}  // namespace kelmori

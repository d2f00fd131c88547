// SPDX-License-Identifier: MIT
#include "host/web/web_presenter.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "host/scaling/picture_layout.h"
#include "host/scaling/plane_scaler.h"
#include "host/web/page_bridge.h"
#include "runtime/palette.h"

namespace kelmori {

namespace {

void hand_palette(Look look) {
  const std::array<Rgb, 16> colours = look_palette(look);
  std::uint8_t rgb[48];
  for (std::size_t i = 0; i < colours.size(); ++i) {
    rgb[3 * i] = colours[i].r;
    rgb[3 * i + 1] = colours[i].g;
    rgb[3 * i + 2] = colours[i].b;
  }
  page::palette(rgb);
}

// The tables as picture_drawer.js reads them, all 16-bit: mono, blur, the phosphor's red,
// green and blue, the picture's width and height, the mode's width and height, the share of a
// refresh's brightness still glowing at the next in 1/256 (LookScaler's rounding); the 16
// colours' red, green and blue; for each output column its first source column, their count
// (1 or 2), the first one's weight and 0, then its gains in red, green and blue and 0; for each
// output row its first source row, their count, the first one's weight and its gain. Empty
// where an axis takes more than two source cells (a picture smaller than the mode), which the
// shader does not draw.
std::vector<std::uint16_t> packed_tables(const LookTables& t) {
  const std::vector<AxisTaps> columns = area_taps(t.source_width, t.width);
  const std::vector<AxisTaps> rows = area_taps(t.source_height, t.height);
  std::vector<std::uint16_t> out = {std::uint16_t{t.mono},
                                    static_cast<std::uint16_t>(t.blur),
                                    t.phosphor.r,
                                    t.phosphor.g,
                                    t.phosphor.b,
                                    static_cast<std::uint16_t>(t.width),
                                    static_cast<std::uint16_t>(t.height),
                                    static_cast<std::uint16_t>(t.source_width),
                                    static_cast<std::uint16_t>(t.source_height),
                                    static_cast<std::uint16_t>(std::lround(256 * t.persistence))};
  for (const Rgb& colour : t.colours) out.insert(out.end(), {colour.r, colour.g, colour.b});
  for (const AxisTaps& cell : columns) {
    if (cell.count > 2) return {};
    out.insert(out.end(), {static_cast<std::uint16_t>(cell.first),
                           static_cast<std::uint16_t>(cell.count), cell.weight[0], 0});
  }
  for (int x = 0; x < t.width; ++x) {
    out.insert(out.end(), {t.column_gain[0][x], t.column_gain[1][x], t.column_gain[2][x], 0});
  }
  for (int y = 0; y < t.height; ++y) {
    const AxisTaps& cell = rows[y];
    if (cell.count > 2) return {};
    out.insert(out.end(), {static_cast<std::uint16_t>(cell.first),
                           static_cast<std::uint16_t>(cell.count), cell.weight[0], t.row_gain[y]});
  }
  return out;
}

}  // namespace

WebPresenter::WebPresenter() : m_webgl(page::webgl()) {
  hand_palette(Look::Sharp);
}

bool WebPresenter::shows(Look look) const {
  return m_webgl || look == Look::Sharp || look_parameters(look).mono;
}

void WebPresenter::set_look(Look look) {
  if (shows(look)) m_look = look;
  hand_palette(m_look);
  page::look_changed(look_name(m_look));
  if (!m_pixels.empty()) draw();
}

void WebPresenter::present(const FrameView& picture, bool changed) {
  int canvas_w = 0, canvas_h = 0;
  page::canvas_size(canvas_w, canvas_h);
  const bool resized = canvas_w != m_canvas_w || canvas_h != m_canvas_h;
  m_canvas_w = canvas_w;
  m_canvas_h = canvas_h;
  // A picture the same as the one on the canvas is not drawn again: the program's loops make
  // one every animation frame, unchanged for a second at a time in the title and always while
  // a test holds the clock, and the drawer is not kept busy with them.
  bool fresh = false;
  if (changed && picture.pixels != nullptr) {
    const std::size_t size = static_cast<std::size_t>(picture.width) * picture.height;
    fresh = picture.width != m_view.width || picture.height != m_view.height ||
            picture.aspect_x != m_view.aspect_x || picture.aspect_y != m_view.aspect_y ||
            m_pixels.size() != size ||
            !std::equal(picture.pixels, picture.pixels + size, m_pixels.begin());
    if (fresh) {
      m_view = picture;
      m_view.pixels = nullptr;
      m_pixels.assign(picture.pixels, picture.pixels + size);
    }
  }
  if ((fresh || resized) && !m_pixels.empty()) draw();
}

bool WebPresenter::hand_tables(int width, int height) {
  if (!m_webgl || m_look == Look::Sharp || width < 1 || height < 1) return false;
  if (m_look != m_tables_look || width != m_tables_w || height != m_tables_h ||
      m_view.width != m_tables_source_w || m_view.height != m_tables_source_h) {
    m_tables_look = m_look;
    m_tables_w = width;
    m_tables_h = height;
    m_tables_source_w = m_view.width;
    m_tables_source_h = m_view.height;
    const LookTables tables = look_tables(m_look, m_view.width, m_view.height, width, height);
    // With nothing but its colours (too few pixels a scan line) the look is its palette,
    // which the 2D canvas draws; so is a picture wider than the scalers take (4096).
    std::vector<std::uint16_t> packed;
    try {
      if (!tables.plain) packed = packed_tables(tables);
    } catch (const std::invalid_argument&) {
      packed.clear();
    }
    m_tables_drawn = !packed.empty();
    if (m_tables_drawn) page::look_tables(packed.data(), static_cast<int>(packed.size()));
  }
  return m_tables_drawn;
}

void WebPresenter::draw() {
  const PictureLayout layout = layout_picture(m_canvas_w, m_canvas_h, m_view.width, m_view.height,
                                              m_view.aspect_x, m_view.aspect_y, PictureFit::Aspect);
  const bool look = hand_tables(layout.picture.w, layout.picture.h);
  page::present(m_pixels.data(), m_view.width, m_view.height,
                {m_canvas_w, m_canvas_h, layout.picture.x, layout.picture.y, layout.picture.w,
                 layout.picture.h, layout.prescale_x, layout.prescale_y, layout.smooth, look});
}

}  // namespace kelmori

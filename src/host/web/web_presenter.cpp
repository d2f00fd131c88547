// SPDX-License-Identifier: MIT
#include "host/web/web_presenter.h"

#include "host/scaling/picture_layout.h"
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

}  // namespace

WebPresenter::WebPresenter() {
  hand_palette(Look::Sharp);
}

void WebPresenter::set_look(Look look) {
  if (look_parameters(look).mono || look == Look::Sharp) m_look = look;
  hand_palette(m_look);
  if (!m_pixels.empty()) draw();
}

void WebPresenter::present(const FrameView& picture, bool changed) {
  int canvas_w = 0, canvas_h = 0;
  page::canvas_size(canvas_w, canvas_h);
  const bool resized = canvas_w != m_canvas_w || canvas_h != m_canvas_h;
  m_canvas_w = canvas_w;
  m_canvas_h = canvas_h;
  if (changed && picture.pixels != nullptr) {
    m_view = picture;
    m_view.pixels = nullptr;
    m_pixels.assign(picture.pixels,
                    picture.pixels + static_cast<std::size_t>(picture.width) * picture.height);
  }
  if ((changed || resized) && !m_pixels.empty()) draw();
}

void WebPresenter::draw() {
  const PictureLayout layout = layout_picture(m_canvas_w, m_canvas_h, m_view.width, m_view.height,
                                              m_view.aspect_x, m_view.aspect_y, PictureFit::Aspect);
  page::present(m_pixels.data(), m_view.width, m_view.height,
                {m_canvas_w, m_canvas_h, layout.picture.x, layout.picture.y, layout.picture.w,
                 layout.picture.h, layout.prescale_x, layout.prescale_y, layout.smooth});
}

}  // namespace kelmori

#include "host/web/web_presenter.h"

#include "host/scaling/picture_layout.h"
#include "host/timeline/position_overlay.h"
#include "host/web/page_bridge.h"
#include "runtime/palette.h"

namespace kelmori {

WebPresenter::WebPresenter() {
  std::uint8_t rgb[48];
  for (std::size_t i = 0; i < kPalette.size(); ++i) {
    rgb[3 * i] = kPalette[i].r;
    rgb[3 * i + 1] = kPalette[i].g;
    rgb[3 * i + 2] = kPalette[i].b;
  }
  page::palette(rgb);
}

bool WebPresenter::present(const WebMachine& machine, const std::string& line) {
  int canvas_w = 0, canvas_h = 0;
  page::canvas_size(canvas_w, canvas_h);
  const bool resized = canvas_w != m_canvas_w || canvas_h != m_canvas_h;
  m_canvas_w = canvas_w;
  m_canvas_h = canvas_h;

  FrameView view;
  const std::vector<std::uint8_t>* pixels = machine.newest_frame(m_serial, view);
  if (pixels != nullptr) {
    m_view = view;
    m_view.pixels = nullptr;
    m_pixels = *pixels;
  }
  const bool new_line = line != m_line;
  m_line = line;
  if (pixels != nullptr || ((resized || new_line) && !m_pixels.empty())) draw();
  return pixels != nullptr;
}

void WebPresenter::draw() {
  FrameView picture = m_view;
  picture.pixels = m_pixels.data();
  if (!m_line.empty()) picture = with_position_line(picture, m_line, m_with_line);
  const PictureLayout layout = layout_picture(m_canvas_w, m_canvas_h, m_view.width, m_view.height,
                                              m_view.aspect_x, m_view.aspect_y, PictureFit::Aspect);
  page::present(picture.pixels, m_view.width, m_view.height,
                {m_canvas_w, m_canvas_h, layout.picture.x, layout.picture.y, layout.picture.w,
                 layout.picture.h, layout.prescale_x, layout.prescale_y, layout.smooth});
}

}  // namespace kelmori

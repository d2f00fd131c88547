// SPDX-License-Identifier: MIT
#include "host/timeline/bar_overlay.h"

#include <algorithm>
#include <string>

#include "host/timeline/position_overlay.h"
#include "host/timeline/timeline_bar.h"
#include "runtime/font.h"

namespace kelmori {
namespace {

constexpr std::uint8_t kBlack = 0;
constexpr std::uint8_t kDarkGrey = 8;
constexpr std::uint8_t kLightGrey = 7;
constexpr std::uint8_t kRed = 12;  // bright
constexpr std::uint8_t kYellow = 14;
constexpr std::uint8_t kWhite = 15;

// The order in which a fading bar's pixels give way to the picture: a 4x4 Bayer matrix.
constexpr int kDither[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

// Draws into a copy of the picture, the pixels a fading bar keeps only.
class Painter {
 public:
  Painter(std::vector<std::uint8_t>& pixels, int width, int height, int level)
      : m_pixels(pixels), m_width(width), m_height(height), m_level(level) {}

  void fill(int x0, int y0, int w, int h, std::uint8_t colour) {
    for (int y = std::max(y0, 0); y < std::min(y0 + h, m_height); ++y) {
      for (int x = std::max(x0, 0); x < std::min(x0 + w, m_width); ++x) plot(x, y, colour);
    }
  }
  void fill(const PixelRect& r, std::uint8_t colour) { fill(r.x, r.y, r.w, r.h, colour); }

  // `text` in the font of `cell_height`, as much of it as fits in `columns`.
  void text(int x0, int y0, const std::string& text, int columns, int cell_height) {
    const int count = std::min(static_cast<int>(text.size()), columns);
    for (int c = 0; c < count; ++c) {
      const auto byte = static_cast<unsigned char>(text[c]);
      for (int row = 0; row < cell_height; ++row) {
        const std::uint8_t bits = cell_height == 8 ? font_8x8[byte][row] : font_8x16[byte][row];
        for (int bit = 0; bit < 8; ++bit) {
          if (bits & (0x80 >> bit)) plot(x0 + c * 8 + bit, y0 + row, kWhite);
        }
      }
    }
  }

 private:
  void plot(int x, int y, std::uint8_t colour) {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) return;
    if (kDither[y & 3][x & 3] >= m_level) return;
    m_pixels[static_cast<std::size_t>(y) * m_width + x] = colour;
  }

  std::vector<std::uint8_t>& m_pixels;
  const int m_width, m_height, m_level;
};

}  // namespace

BarGeometry bar_geometry(int width, int height) {
  BarGeometry g;
  g.width = width;
  g.height = height;
  g.cell_height = height <= 200 ? 8 : 16;
  const int cell = g.cell_height;
  // The track takes the same share of the width in every mode, so that a pointer held still
  // stays at the same moment when the picture changes mode under it; text keeps to the grid.
  const int inset = width / 40 / 8 * 8;
  g.text_x = 2 * inset;
  g.text_y = (height / cell - 2) * cell;
  g.box = {inset, g.text_y - cell / 2, width - 2 * inset, height - (g.text_y - cell / 2)};
  g.track = {2 * inset, g.text_y + cell + cell / 4, width - 4 * inset, cell / 2};
  g.top = g.text_y - 2 * cell - cell / 4;
  return g;
}

int knob_column(const BarGeometry& geometry, std::int64_t moment, std::int64_t length) {
  const PixelRect& track = geometry.track;
  const int at = static_cast<int>(along_of(moment, length) * track.w);
  return track.x + std::clamp(at, 0, std::max(track.w - 1, 0));
}

BarPoint bar_point(const BarGeometry& geometry, PicturePoint at) {
  const PixelRect& track = geometry.track;
  BarPoint point;
  if (track.w > 0) point.along = std::clamp((at.x - track.x) / track.w, 0.0, 1.0);
  point.on_bar =
      at.y >= geometry.box.y && at.y <= geometry.height && at.x >= 0 && at.x <= geometry.width;
  return point;
}

FrameView with_timeline_bar(const FrameView& picture, const BarLook& look,
                            const DemoTimeline& timeline, std::vector<std::uint8_t>& buffer) {
  const int width = picture.width;
  const int height = picture.height;
  buffer.assign(picture.pixels, picture.pixels + static_cast<std::size_t>(width) * height);
  FrameView view = picture;
  view.pixels = buffer.data();
  const BarGeometry g = bar_geometry(width, height);
  const int cell = g.cell_height;
  const int unit = cell / 8;  // one pixel of the 8x8 cells' modes, two of the taller ones'
  if (g.track.w < 16 || g.top < 0 || look.level <= 0) return view;

  Painter paint(buffer, width, height, look.level);
  paint.fill(g.box, kBlack);
  paint.text(g.text_x, g.text_y,
             in_machine_font(position_text(look.moment, timeline) + look.status),
             (g.box.x + g.box.w - g.text_x) / 8, cell);

  // The track, the part under the pointer taller and its rest lighter.
  const PixelRect& track = g.track;
  const int knob = knob_column(g, look.moment, timeline.length);
  const std::vector<PartMark> marks = part_marks(timeline);
  std::size_t mark = 0;
  for (int x = track.x; x < track.x + track.w; ++x) {
    while (mark + 1 < marks.size() &&
           knob_column(g, timeline.part_starts[static_cast<int>(marks[mark + 1].part)],
                       timeline.length) <= x) {
      ++mark;
    }
    const bool hovered = look.hovered == marks[mark].part;
    const std::uint8_t colour = x < knob ? kRed : hovered ? kLightGrey : kDarkGrey;
    paint.fill(x, track.y - (hovered ? unit : 0), 1, track.h + (hovered ? 2 * unit : 0), colour);
  }
  // A gap where each part after the title begins.
  for (std::size_t i = 1; i < marks.size(); ++i) {
    const int x =
        knob_column(g, timeline.part_starts[static_cast<int>(marks[i].part)], timeline.length);
    paint.fill(x, track.y - unit, unit, track.h + 2 * unit, kBlack);
  }
  // The A-B loop's marks, yellow, a little taller than the track.
  for (const auto& mark : {look.loop_a, look.loop_b}) {
    if (!mark) continue;
    const int x = knob_column(g, *mark, timeline.length);
    paint.fill(x, track.y - 2 * unit, unit, track.h + 4 * unit, kYellow);
  }
  paint.fill(knob - unit, track.y - unit, 3 * unit, track.h + 2 * unit, kWhite);

  // The hovered part's name above its mark, on the text grid's row above the position's.
  if (look.hovered) {
    const std::string name = part_name(*look.hovered);
    const int mark_x =
        knob_column(g, timeline.part_starts[static_cast<int>(*look.hovered)], timeline.length);
    const int label_w = (static_cast<int>(name.size()) + 2) * 8;
    const int label_x = std::clamp(mark_x / 8 * 8 - 8, 0, std::max(width - label_w, 0));
    paint.fill(label_x, g.top, label_w, g.box.y - g.top, kBlack);
    paint.text(label_x + 8, g.top + cell / 4, name, (width - label_x - 8) / 8, cell);
  }
  return view;
}

}  // namespace kelmori

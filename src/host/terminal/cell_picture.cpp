// SPDX-License-Identifier: MIT
#include "host/terminal/cell_picture.h"

#include <algorithm>
#include <cstring>

#include "runtime/palette.h"

namespace kelmori {
namespace {

ChafaCanvasMode canvas_mode(TerminalGraphics::Colours colours) {
  switch (colours) {
    case TerminalGraphics::Colours::True:
      return CHAFA_CANVAS_MODE_TRUECOLOR;
    case TerminalGraphics::Colours::Indexed256:
      return CHAFA_CANVAS_MODE_INDEXED_240;
    case TerminalGraphics::Colours::Indexed16:
      return CHAFA_CANVAS_MODE_INDEXED_16;
    case TerminalGraphics::Colours::Indexed8:
      return CHAFA_CANVAS_MODE_INDEXED_8;
    case TerminalGraphics::Colours::Two:
      return CHAFA_CANVAS_MODE_FGBG;
  }
  return CHAFA_CANVAS_MODE_TRUECOLOR;
}

// The terminal's own colours that show a mono look: black and the phosphor's shades, dimmest
// first, in its 16 colours (1 red, 2 green, 4 blue, 8 bright) and in 8.
struct MonoShades {
  std::array<int, 3> sixteen;
  std::array<int, 3> eight;
};
MonoShades mono_shades(Look look) {
  switch (look) {
    case Look::Green:
      return {{2, 10, 10}, {2, 2, 2}};
    case Look::Amber:
      return {{3, 11, 11}, {3, 3, 3}};
    default:
      return {{8, 7, 15}, {7, 7, 7}};
  }
}

std::uint32_t rgba(Rgb rgb) {
  // Bytes R, G, B, A in memory.
  const std::uint8_t bytes[4] = {rgb.r, rgb.g, rgb.b, 255};
  std::uint32_t value;
  std::memcpy(&value, bytes, 4);
  return value;
}

}  // namespace

CellPicture::CellPicture(TerminalGraphics::Colours colours, TerminalGraphics::Characters characters)
    : m_colours(colours) {
  // A strip of a few hundred cells is drawn faster on this thread than handed to a pool.
  chafa_set_n_threads(1);
  m_config = chafa_canvas_config_new();
  chafa_canvas_config_set_canvas_mode(m_config, canvas_mode(colours));
  ChafaSymbolMap* symbols = chafa_symbol_map_new();
  if (characters == TerminalGraphics::Characters::Ascii) {
    chafa_symbol_map_add_by_tags(
        symbols, static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_ASCII | CHAFA_SYMBOL_TAG_SPACE));
  } else {
    // Blocks and quadrants for areas and their edges, box-drawing lines for the scenes' thin
    // lines, which no block shape follows (braille would break them into dots).
    chafa_symbol_map_add_by_tags(
        symbols, static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_BLOCK | CHAFA_SYMBOL_TAG_BORDER |
                                              CHAFA_SYMBOL_TAG_SPACE));
  }
  chafa_canvas_config_set_symbol_map(m_config, symbols);
  chafa_symbol_map_unref(symbols);
  // The average keeps what a thin line adds to a cell (a median would drop it for the colour
  // around it); with no preprocessing and no dithering each cell depends on its own pixels
  // alone. Half of chafa's work (its command's own default) finds the line shapes; less gives
  // blocks, more costs several times as much.
  chafa_canvas_config_set_color_extractor(m_config, CHAFA_COLOR_EXTRACTOR_AVERAGE);
  chafa_canvas_config_set_preprocessing_enabled(m_config, FALSE);
  chafa_canvas_config_set_dither_mode(m_config, CHAFA_DITHER_MODE_NONE);
  chafa_canvas_config_set_work_factor(m_config, 0.5f);
}

CellPicture::~CellPicture() {
  for (auto& [rows, canvas] : m_canvases) chafa_canvas_unref(canvas);
  chafa_canvas_config_unref(m_config);
}

ChafaCanvas* CellPicture::strip_canvas(int rows) {
  ChafaCanvas*& canvas = m_canvases[rows];
  if (canvas == nullptr) {
    chafa_canvas_config_set_geometry(m_config, kStripColumns, rows);
    canvas = chafa_canvas_new(m_config);
  }
  return canvas;
}

CellPicture::Axis CellPicture::make_axis(int page_extent, int cells) {
  // Output pixel i covers [i * W, (i + 1) * W) and page pixel p covers [p * N, (p + 1) * N),
  // in units of 1/N of a page pixel, N being the output pixels in all (so W/N page pixels
  // each, and every output pixel's weights add up to W).
  const int n = cells * kCellPixels;
  const int w = page_extent;
  Axis axis;
  for (int i = 0; i < n; ++i) {
    axis.first_share.push_back(static_cast<int>(axis.shares.size()));
    const std::int64_t begin = static_cast<std::int64_t>(i) * w;
    const std::int64_t end = begin + w;
    for (std::int64_t p = begin / n; p * n < end; ++p) {
      const std::int64_t weight = std::min(end, (p + 1) * n) - std::max(begin, p * n);
      if (weight > 0) axis.shares.push_back({static_cast<int>(p), static_cast<int>(weight)});
    }
  }
  axis.first_share.push_back(static_cast<int>(axis.shares.size()));
  for (int c = 0; c < cells; ++c) {
    axis.cell_first.push_back(axis.shares[axis.first_share[c * kCellPixels]].pixel);
    axis.cell_last.push_back(axis.shares[axis.first_share[(c + 1) * kCellPixels] - 1].pixel);
  }
  return axis;
}

int CellPicture::flat_colour(const FrameView& view, int cx, int cy) const {
  const std::uint8_t colour =
      view.pixels[static_cast<std::size_t>(m_y.cell_first[cy]) * view.width + m_x.cell_first[cx]];
  for (int y = m_y.cell_first[cy]; y <= m_y.cell_last[cy]; ++y) {
    const std::uint8_t* row = view.pixels + static_cast<std::size_t>(y) * view.width;
    for (int x = m_x.cell_first[cx]; x <= m_x.cell_last[cx]; ++x) {
      if (row[x] != colour) return -1;
    }
  }
  return colour;
}

bool CellPicture::same_as_before(const FrameView& view, int cx, int cy) const {
  const int left = m_x.cell_first[cx];
  const std::size_t length = static_cast<std::size_t>(m_x.cell_last[cx] - left + 1);
  for (int y = m_y.cell_first[cy]; y <= m_y.cell_last[cy]; ++y) {
    const std::size_t at = static_cast<std::size_t>(y) * view.width + left;
    if (std::memcmp(view.pixels + at, m_page.data() + at, length) != 0) return false;
  }
  return true;
}

void CellPicture::reduce(const FrameView& view, int cx, int cy, std::uint32_t* out,
                         int stride) const {
  const std::uint32_t total = static_cast<std::uint32_t>(view.width) * view.height;
  for (int j = 0; j < kCellPixels; ++j) {
    const int oy = cy * kCellPixels + j;
    for (int i = 0; i < kCellPixels; ++i) {
      const int ox = cx * kCellPixels + i;
      std::uint32_t r = 0, g = 0, b = 0;
      for (int ys = m_y.first_share[oy]; ys < m_y.first_share[oy + 1]; ++ys) {
        const Share& sy = m_y.shares[ys];
        const std::uint8_t* row = view.pixels + static_cast<std::size_t>(sy.pixel) * view.width;
        for (int xs = m_x.first_share[ox]; xs < m_x.first_share[ox + 1]; ++xs) {
          const Share& sx = m_x.shares[xs];
          const std::uint32_t weight = static_cast<std::uint32_t>(sx.weight * sy.weight);
          const Rgb c = m_palette[std::min<int>(row[sx.pixel], 15)];
          r += weight * c.r;
          g += weight * c.g;
          b += weight * c.b;
        }
      }
      const Rgb mean{static_cast<std::uint8_t>((r + total / 2) / total),
                     static_cast<std::uint8_t>((g + total / 2) / total),
                     static_cast<std::uint8_t>((b + total / 2) / total)};
      out[static_cast<std::size_t>(j) * stride + i] = rgba(mean);
    }
  }
}

void CellPicture::set_look(Look look) {
  if (look == m_look) return;
  m_look = look;
  m_palette = look_palette(look);
  // Every cell is drawn again.
  m_columns = m_rows = 0;
}

std::int32_t CellPicture::colour_of(int index, TerminalGraphics::Colours colours, Look look) {
  index = std::clamp(index, 0, 15);
  static const std::array<std::array<Rgb, 16>, kLooks.size()> palettes = [] {
    std::array<std::array<Rgb, 16>, kLooks.size()> all{};
    for (std::size_t l = 0; l < kLooks.size(); ++l) all[l] = look_palette(kLooks[l]);
    return all;
  }();
  const Rgb rgb = palettes[static_cast<std::size_t>(look)][index];
  const bool mono = look_parameters(look).mono;
  if (mono && (colours == TerminalGraphics::Colours::Indexed16 ||
               colours == TerminalGraphics::Colours::Indexed8)) {
    // By the colour's luminance: black, then the phosphor's shades.
    const double y = luma_of(kPalette[index]);
    if (y < 0.1) return 0;
    const MonoShades shades = mono_shades(look);
    const std::size_t shade = y < 0.4 ? 0 : y < 0.7 ? 1 : 2;
    return colours == TerminalGraphics::Colours::Indexed16 ? shades.sixteen[shade]
                                                           : shades.eight[shade];
  }
  switch (colours) {
    case TerminalGraphics::Colours::True:
      return rgb.r << 16 | rgb.g << 8 | rgb.b;
    case TerminalGraphics::Colours::Indexed16:
      // The palette's bits are 1 blue, 2 green, 4 red; the terminal's 1 red, 2 green, 4 blue.
      return (index & 8) | (index & 1) << 2 | (index & 2) | (index & 4) >> 2;
    case TerminalGraphics::Colours::Indexed8:
      // The same without the bright half: each bright colour as its dim one.
      return (index & 1) << 2 | (index & 2) | (index & 4) >> 2;
    case TerminalGraphics::Colours::Indexed256: {
      // The nearest of the colour cube's 216 and the grey ramp's 24.
      const auto level = [](int v) { return v < 48 ? 0 : v < 115 ? 1 : (v - 35) / 40; };
      const auto cube = [](int l) { return l == 0 ? 0 : 55 + 40 * l; };
      const int lr = level(rgb.r), lg = level(rgb.g), lb = level(rgb.b);
      const auto distance = [&](int r, int g, int b) {
        return (r - rgb.r) * (r - rgb.r) + (g - rgb.g) * (g - rgb.g) + (b - rgb.b) * (b - rgb.b);
      };
      const int grey_step = std::clamp((rgb.r + rgb.g + rgb.b) / 3 - 3, 0, 230) / 10;
      const int grey = 8 + 10 * grey_step;
      if (distance(grey, grey, grey) < distance(cube(lr), cube(lg), cube(lb))) {
        return 232 + grey_step;
      }
      return 16 + 36 * lr + 6 * lg + lb;
    }
    case TerminalGraphics::Colours::Two:
      return -1;
  }
  return -1;
}

const std::vector<Cell>& CellPicture::draw(const FrameView& view, int columns, int rows) {
  const std::size_t cell_count = static_cast<std::size_t>(columns) * rows;
  if (columns != m_columns || rows != m_rows || view.width != m_width || view.height != m_height) {
    m_columns = columns;
    m_rows = rows;
    m_width = view.width;
    m_height = view.height;
    m_x = make_axis(view.width, columns);
    m_y = make_axis(view.height, rows);
    // No cell is known: every one is drawn.
    m_cells.assign(cell_count, Cell{0, -1, -1});
  }

  // In two colours every cell's shape is chafa's to choose, flat or not.
  const bool shortcut = m_colours != TerminalGraphics::Colours::Two;
  m_changed.clear();
  for (int cy = 0; cy < rows; ++cy) {
    for (int cx = 0; cx < columns; ++cx) {
      const std::size_t cell = static_cast<std::size_t>(cy) * columns + cx;
      if (m_cells[cell].symbol != 0 && same_as_before(view, cx, cy)) continue;
      const int flat = shortcut ? flat_colour(view, cx, cy) : -1;
      if (flat >= 0) {
        const std::int32_t colour = colour_of(flat, m_colours, m_look);
        m_cells[cell] = {U' ', colour, colour};
        continue;
      }
      m_changed.push_back(static_cast<int>(cell));
    }
  }
  m_page.assign(view.pixels, view.pixels + static_cast<std::size_t>(view.width) * view.height);
  if (m_changed.empty()) return m_cells;

  // The changed cells side by side in a strip, kStripColumns cells wide, drawn by chafa at
  // exactly its own 8x8 pixels a cell.
  const int strip_rows = static_cast<int>((m_changed.size() + kStripColumns - 1) / kStripColumns);
  const int strip_width = kStripColumns * kCellPixels;
  m_strip.assign(static_cast<std::size_t>(strip_width) * strip_rows * kCellPixels,
                 rgba(kPalette[0]));
  for (std::size_t k = 0; k < m_changed.size(); ++k) {
    const int cell = m_changed[k];
    const std::size_t left = (k % kStripColumns) * kCellPixels;
    const std::size_t top = (k / kStripColumns) * kCellPixels;
    reduce(view, cell % columns, cell / columns, &m_strip[top * strip_width + left], strip_width);
  }
  ChafaCanvas* canvas = strip_canvas(strip_rows);
  chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGBA8_UNASSOCIATED,
                               reinterpret_cast<const guint8*>(m_strip.data()), strip_width,
                               strip_rows * kCellPixels, strip_width * 4);
  for (std::size_t k = 0; k < m_changed.size(); ++k) {
    const int x = static_cast<int>(k % kStripColumns);
    const int y = static_cast<int>(k / kStripColumns);
    Cell& cell = m_cells[static_cast<std::size_t>(m_changed[k])];
    cell.symbol = chafa_canvas_get_char_at(canvas, x, y);
    if (m_colours == TerminalGraphics::Colours::Two) {
      cell.fg = cell.bg = -1;
      continue;
    }
    gint fg = 0, bg = 0;
    if (m_colours == TerminalGraphics::Colours::True) {
      chafa_canvas_get_colors_at(canvas, x, y, &fg, &bg);
    } else {
      chafa_canvas_get_raw_colors_at(canvas, x, y, &fg, &bg);
    }
    // Chafa has no colour (-1) for a half it leaves unused.
    cell.bg = bg >= 0 ? bg : std::max(fg, 0);
    cell.fg = fg >= 0 ? fg : cell.bg;
  }
  return m_cells;
}

}  // namespace kelmori

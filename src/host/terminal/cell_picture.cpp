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
  }
  return CHAFA_CANVAS_MODE_TRUECOLOR;
}

}  // namespace

CellPicture::CellPicture(TerminalGraphics::Colours colours) : m_colours(colours) {
  for (int i = 0; i < 256; ++i) {
    const Rgb rgb = kPalette[std::min(i, 15)];
    // Bytes R, G, B, A in memory.
    const std::uint8_t bytes[4] = {rgb.r, rgb.g, rgb.b, 255};
    std::memcpy(&m_rgba[i], bytes, 4);
  }
  // A strip of a few hundred cells is drawn faster on this thread than handed to a pool.
  chafa_set_n_threads(1);
  m_config = chafa_canvas_config_new();
  chafa_canvas_config_set_canvas_mode(m_config, canvas_mode(colours));
  // Blocks and quadrants for areas and their edges, braille for the scenes' thin lines, which
  // no block shape follows.
  ChafaSymbolMap* symbols = chafa_symbol_map_new();
  chafa_symbol_map_add_by_tags(
      symbols, static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_BLOCK | CHAFA_SYMBOL_TAG_BRAILLE |
                                            CHAFA_SYMBOL_TAG_SPACE));
  chafa_canvas_config_set_symbol_map(m_config, symbols);
  chafa_symbol_map_unref(symbols);
  // The median keeps a cell's two colours among the page's own, so edges stay crisp; with
  // no preprocessing and no dithering each cell depends on its own pixels alone.
  chafa_canvas_config_set_color_extractor(m_config, CHAFA_COLOR_EXTRACTOR_MEDIAN);
  chafa_canvas_config_set_preprocessing_enabled(m_config, FALSE);
  chafa_canvas_config_set_dither_mode(m_config, CHAFA_DITHER_MODE_NONE);
  chafa_canvas_config_set_work_factor(m_config, 0.0f);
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

const std::vector<Cell>& CellPicture::draw(const FrameView& view, int columns, int rows) {
  const std::size_t cell_count = static_cast<std::size_t>(columns) * rows;
  if (columns != m_columns || rows != m_rows || view.width != m_width || view.height != m_height) {
    m_columns = columns;
    m_rows = rows;
    m_width = view.width;
    m_height = view.height;
    // Each sample at the centre of its eighth of a cell, on the page pixel under it.
    m_sample_x.resize(static_cast<std::size_t>(columns) * 8);
    for (std::size_t i = 0; i < m_sample_x.size(); ++i) {
      m_sample_x[i] = static_cast<int>((2 * i + 1) * view.width / (2 * m_sample_x.size()));
    }
    m_sample_y.resize(static_cast<std::size_t>(rows) * 8);
    for (std::size_t i = 0; i < m_sample_y.size(); ++i) {
      m_sample_y[i] = static_cast<int>((2 * i + 1) * view.height / (2 * m_sample_y.size()));
    }
    // No cell is known: every one is drawn.
    m_samples.assign(cell_count * kSamples, 0);
    m_cells.assign(cell_count, Cell{0, -1, -1});
  }

  m_changed.clear();
  std::uint8_t samples[kSamples];
  for (int cy = 0; cy < rows; ++cy) {
    for (int cx = 0; cx < columns; ++cx) {
      const std::size_t cell = static_cast<std::size_t>(cy) * columns + cx;
      for (int j = 0; j < 8; ++j) {
        const std::uint8_t* row =
            view.pixels + static_cast<std::size_t>(m_sample_y[cy * 8 + j]) * view.width;
        for (int i = 0; i < 8; ++i) samples[j * 8 + i] = row[m_sample_x[cx * 8 + i]];
      }
      std::uint8_t* known = &m_samples[cell * kSamples];
      if (m_cells[cell].symbol != 0 && std::memcmp(known, samples, kSamples) == 0) continue;
      std::memcpy(known, samples, kSamples);
      const bool flat =
          std::all_of(samples, samples + kSamples, [&](std::uint8_t s) { return s == samples[0]; });
      if (flat && m_colours == TerminalGraphics::Colours::True) {
        const Rgb rgb = kPalette[std::min<int>(samples[0], 15)];
        const std::int32_t colour = rgb.r << 16 | rgb.g << 8 | rgb.b;
        m_cells[cell] = {U' ', colour, colour};
        continue;
      }
      m_changed.push_back(static_cast<int>(cell));
    }
  }
  if (m_changed.empty()) return m_cells;

  // The changed cells side by side in a strip, kStripColumns cells wide, drawn by chafa at
  // exactly its own 8x8 pixels a cell.
  const int strip_rows = static_cast<int>((m_changed.size() + kStripColumns - 1) / kStripColumns);
  const int strip_width = kStripColumns * 8;
  m_strip.assign(static_cast<std::size_t>(strip_width) * strip_rows * 8, m_rgba[0]);
  for (std::size_t k = 0; k < m_changed.size(); ++k) {
    const std::uint8_t* cell_samples =
        &m_samples[static_cast<std::size_t>(m_changed[k]) * kSamples];
    const std::size_t left = (k % kStripColumns) * 8;
    const std::size_t top = (k / kStripColumns) * 8;
    for (int j = 0; j < 8; ++j) {
      std::uint32_t* out = &m_strip[(top + j) * strip_width + left];
      for (int i = 0; i < 8; ++i) out[i] = m_rgba[cell_samples[j * 8 + i]];
    }
  }
  ChafaCanvas* canvas = strip_canvas(strip_rows);
  chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGBA8_UNASSOCIATED,
                               reinterpret_cast<const guint8*>(m_strip.data()), strip_width,
                               strip_rows * 8, strip_width * 4);
  const bool true_colour = m_colours == TerminalGraphics::Colours::True;
  for (std::size_t k = 0; k < m_changed.size(); ++k) {
    const int x = static_cast<int>(k % kStripColumns);
    const int y = static_cast<int>(k / kStripColumns);
    Cell& cell = m_cells[static_cast<std::size_t>(m_changed[k])];
    cell.symbol = chafa_canvas_get_char_at(canvas, x, y);
    gint fg = 0, bg = 0;
    if (true_colour) {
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

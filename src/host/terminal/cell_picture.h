// SPDX-License-Identifier: MIT
#pragma once
#include <chafa.h>

#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "host/scaling/look.h"
#include "host/terminal/terminal_graphics.h"
#include "runtime/frame_view.h"

namespace kelmori {

// One character cell: a symbol in a foreground colour on a background colour. The colours are
// 0xRRGGBB in true colour, the terminal's colour numbers in 256 or 16 colours, -1 (the
// terminal's own) in two.
struct Cell {
  char32_t symbol = U' ';
  std::int32_t fg = 0;
  std::int32_t bg = 0;
  friend bool operator==(const Cell&, const Cell&) = default;
};

// The page drawn in symbols by libchafa. The page is reduced to the cells by area: each cell is
// chafa's own 8x8 pixels, each of them the average of the page's pixels under it, so a line one
// pixel thin still darkens or lightens the cells it crosses however small they are, where
// samples at points would step over it. Chafa then picks the block, border, quadrant or braille
// shape and the two colours that match each cell best. Only the cells whose pixels on the page
// changed since the last picture are drawn again: they are gathered into one strip that chafa
// draws in one go (each cell's choice depends on its own pixels alone), so a frame costs in
// proportion to what moved. A cell over one colour of the page needs no shape: it is that
// colour, exactly.
class CellPicture {
 public:
  CellPicture(TerminalGraphics::Colours colours,
              TerminalGraphics::Characters characters = TerminalGraphics::Characters::Unicode);
  ~CellPicture();
  CellPicture(const CellPicture&) = delete;
  CellPicture& operator=(const CellPicture&) = delete;

  // The page in `columns` x `rows` cells, row by row.
  const std::vector<Cell>& draw(const FrameView& view, int columns, int rows);

  // The terminal's colour for palette colour `index`, in `colours`, as `look` shows it: a mono
  // look's colours in true colour and 256 colours as they are, in the terminal's 16 or 8 as the
  // black and the shades of the phosphor's hue among them.
  static std::int32_t colour_of(int index, TerminalGraphics::Colours colours,
                                Look look = Look::Sharp);
  // The look the page is drawn in from the next draw on (sharp or a mono look).
  void set_look(Look look);

 private:
  static constexpr int kStripColumns = 64;
  static constexpr int kCellPixels = 8;  // chafa's cell, 8x8

  // What of the page a span of output pixels covers along one axis: the page's pixel and how
  // much of it, in 1/`extent` of a page pixel.
  struct Share {
    int pixel;
    int weight;
  };
  struct Axis {
    std::vector<int> first_share;  // for each output pixel, and one past the last
    std::vector<Share> shares;
    std::vector<int> cell_first, cell_last;  // the page pixels each cell touches
  };
  static Axis make_axis(int page_extent, int cells);
  ChafaCanvas* strip_canvas(int rows);
  // Whether the page's pixels under `cell` are all one colour (returned) or not (-1).
  int flat_colour(const FrameView& view, int cx, int cy) const;
  bool same_as_before(const FrameView& view, int cx, int cy) const;
  void reduce(const FrameView& view, int cx, int cy, std::uint32_t* out, int stride) const;

  TerminalGraphics::Colours m_colours;
  Look m_look = Look::Sharp;
  std::array<Rgb, 16> m_palette = kPalette;
  ChafaCanvasConfig* m_config = nullptr;
  std::map<int, ChafaCanvas*> m_canvases;  // strips of kStripColumns cells by their rows

  int m_columns = 0, m_rows = 0, m_width = 0, m_height = 0;
  Axis m_x, m_y;
  std::vector<std::uint8_t> m_page;  // the page as last drawn
  std::vector<Cell> m_cells;
  std::vector<int> m_changed;          // cells to draw in this picture
  std::vector<std::uint32_t> m_strip;  // their pixels, kStripColumns cells wide
};

}  // namespace kelmori

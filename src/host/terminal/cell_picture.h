#pragma once
#include <chafa.h>

#include <cstdint>
#include <map>
#include <vector>

#include "host/terminal/terminal_graphics.h"
#include "runtime/frame_view.h"

namespace kelmori {

// One character cell: a symbol in a foreground colour on a background colour. The colours are
// 0xRRGGBB in true colour, the terminal's colour numbers in 256 or 16 colours.
struct Cell {
  char32_t symbol = U' ';
  std::int32_t fg = 0;
  std::int32_t bg = 0;
  friend bool operator==(const Cell&, const Cell&) = default;
};

// The page drawn in symbols by libchafa: each cell samples an 8x8 grid of the page's pixels
// (chafa's own cell), and chafa picks the block, quadrant or braille shape and the two
// colours that match it best. Only the cells whose samples changed since the last picture are
// drawn again: they are gathered into one strip that chafa draws in one go (each cell's choice
// depends on its own pixels alone), so a frame costs in proportion to what moved. Cells of one
// colour need no shape and are filled straight in true colour.
class CellPicture {
 public:
  explicit CellPicture(TerminalGraphics::Colours colours);
  ~CellPicture();
  CellPicture(const CellPicture&) = delete;
  CellPicture& operator=(const CellPicture&) = delete;

  // The page in `columns` x `rows` cells, row by row.
  const std::vector<Cell>& draw(const FrameView& view, int columns, int rows);

 private:
  static constexpr int kStripColumns = 64;
  static constexpr int kSamples = 64;  // 8x8 a cell

  ChafaCanvas* strip_canvas(int rows);

  TerminalGraphics::Colours m_colours;
  ChafaCanvasConfig* m_config = nullptr;
  std::map<int, ChafaCanvas*> m_canvases;  // strips of kStripColumns cells by their rows
  std::uint32_t m_rgba[256] = {};          // each byte a page may hold, as chafa's RGBA8

  int m_columns = 0, m_rows = 0, m_width = 0, m_height = 0;
  std::vector<int> m_sample_x, m_sample_y;  // the page's column and row of every sample
  std::vector<std::uint8_t> m_samples;      // every cell's samples at the last picture
  std::vector<Cell> m_cells;
  std::vector<int> m_changed;          // cells to draw in this picture
  std::vector<std::uint32_t> m_strip;  // their pixels, kStripColumns cells wide
};

}  // namespace kelmori

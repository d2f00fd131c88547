// SPDX-License-Identifier: MIT
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "runtime/frame_view.h"
#include "runtime/screen_mode.h"

namespace kelmori {

// A run of a row painted by the flood fill, and the direction of the neighbouring row still
// to scan from it (-1 above, +1 below).
struct FillSpan {
  std::int16_t row, left, right, direction;
};

// The paged 16-colour display, in memory: the pages of the active mode as 8-bit colour
// indices, the work page that all drawing and text go to, the shown page, and the text
// cursor. Operations that the display cannot provide raise RuntimeError; nothing here
// knows about time, keys or the host.
class Display {
 public:
  static constexpr int kForeground = 15;
  static constexpr int kBackground = 0;
  static constexpr std::size_t kDefaultFillStackLimit = 32768;

  // Starts in the start-up text mode, blank.
  explicit Display(std::size_t fill_stack_limit = kDefaultFillStackLimit);

  // A new mode gives a blank picture, the cursor at row 1, column 1, and omitted pages 0.
  // The same mode with other pages switches pages only and clears nothing.
  void select_screen_mode(int mode, std::optional<int> work_page = {},
                          std::optional<int> shown_page = {});
  // The whole work page becomes colour 0; the cursor goes to row 1, column 1.
  void clear_screen();
  // Both end points drawn; what lies off the screen is left out.
  void line(int x1, int y1, int x2, int y2, int colour = kForeground);
  // All pixels between the corners, both included, corners clamped to the screen.
  void filled_box(int x1, int y1, int x2, int y2, int colour);
  // Paints every pixel joined to the start by horizontal and vertical steps over pixels not
  // of the border colour. "Out of memory" when the span stack would overflow.
  void flood_fill(int x, int y, int paint = kForeground, std::optional<int> border = {});
  void page_copy(int source, int destination);
  void set_text_cursor(int row, int column);
  // Prints the text at the cursor on the work page; `line_end` adds the closing new line.
  void print_line(std::string_view text, bool line_end);
  // Prints on the page on view instead of the work page (the break and error messages).
  void print_line_on_shown_page(std::string_view text, bool line_end);

  // Everything the display holds, for a run that goes on from here later. A stretch of memory
  // of one page's size that holds a single colour is kept as that colour only.
  struct Snapshot {
    struct Block {
      std::uint8_t colour = 0;
      std::vector<std::uint8_t> bytes;  // empty: the whole block is `colour`
    };
    ScreenMode mode;
    int work_page = 0, shown_page = 0, row = 1, column = 1;
    bool past_last_column = false;
    std::vector<Block> blocks;
    // The memory it takes.
    std::size_t bytes() const;
  };
  Snapshot snapshot() const;
  void restore(const Snapshot& snapshot);

  const ScreenMode& mode() const { return m_mode; }
  int work_page() const { return m_work_page; }
  int shown_page() const { return m_shown_page; }
  int cursor_row() const { return m_row; }
  int cursor_column() const { return m_column; }
  FrameView shown() const;
  std::uint8_t pixel(int page, int x, int y) const { return page_data(page)[y * m_mode.width + x]; }
  const std::uint8_t* page_data(int page) const {
    return m_memory.data() + static_cast<std::size_t>(page) * page_size();
  }

 private:
  std::size_t page_size() const { return static_cast<std::size_t>(m_mode.width) * m_mode.height; }
  std::uint8_t* page_data(int page) {
    return m_memory.data() + static_cast<std::size_t>(page) * page_size();
  }
  std::uint8_t* work() { return page_data(m_work_page); }
  void check_page(int page) const;

  void print_on(std::uint8_t* page, std::string_view text, bool line_end);
  void new_line(std::uint8_t* page);
  void scroll_window(std::uint8_t* page);
  void draw_glyphs(std::uint8_t* page, int row, int column, std::string_view text);

  ScreenMode m_mode;
  int m_work_page = 0;
  int m_shown_page = 0;
  int m_row = 1;
  int m_column = 1;
  // The last character went into the last column: the next one starts a new line first.
  bool m_past_last_column = false;
  std::vector<std::uint8_t> m_memory;

  // Flood fill working memory, allocated once.
  std::vector<FillSpan> m_fill_stack;
  std::size_t m_fill_stack_limit;
  std::vector<std::uint8_t> m_fill_visited;
};

// Of a colour number only the low 8 bits count, and a value above 15 is drawn as 15.
inline std::uint8_t drawn_colour(int colour) {
  const int low = colour & 0xFF;
  return static_cast<std::uint8_t>(low > 15 ? 15 : low);
}

}  // namespace kelmori

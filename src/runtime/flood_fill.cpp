#include <cstring>

#include "runtime/display.h"
#include "runtime/program_end.h"

namespace kelmori {

// A span fill with an explicit stack, no recursion: each seed is widened to the whole run of
// fillable pixels in its row, the run is painted, and one seed is pushed for every run of
// fillable pixels touching it in the rows above and below.
//
// When paint and border colour are the same, painted pixels are border pixels and stop the
// fill by themselves. Otherwise a visited mask keeps painted pixels from being filled again.
void Display::flood_fill(int x, int y, int paint, std::optional<int> border) {
  const int width = m_mode.width;
  const int height = m_mode.height;
  if (x < 0 || x >= width || y < 0 || y >= height) return;
  const std::uint8_t paint_value = drawn_colour(paint);
  const std::uint8_t border_value = drawn_colour(border.value_or(paint));
  std::uint8_t* page = work();
  if (page[y * width + x] == border_value) return;

  const bool needs_mask = paint_value != border_value;
  if (needs_mask) m_fill_visited.assign(page_size(), 0);
  const std::uint8_t* visited = m_fill_visited.data();
  const auto fillable = [&](std::ptrdiff_t at) {
    return page[at] != border_value && (!needs_mask || visited[at] == 0);
  };
  const auto push = [&](int seed_x, int seed_y) {
    if (m_fill_stack.size() >= m_fill_stack_limit) {
      m_fill_stack.clear();
      throw RuntimeError(kOutOfMemory);
    }
    m_fill_stack.push_back({static_cast<std::int16_t>(seed_x), static_cast<std::int16_t>(seed_y)});
  };

  m_fill_stack.clear();
  push(x, y);
  while (!m_fill_stack.empty()) {
    const Seed seed = m_fill_stack.back();
    m_fill_stack.pop_back();
    const std::ptrdiff_t row = static_cast<std::ptrdiff_t>(seed.y) * width;
    if (!fillable(row + seed.x)) continue;
    int left = seed.x;
    while (left > 0 && fillable(row + left - 1)) --left;
    int right = seed.x;
    while (right < width - 1 && fillable(row + right + 1)) ++right;
    std::memset(page + row + left, paint_value, right - left + 1);
    if (needs_mask) std::memset(m_fill_visited.data() + row + left, 1, right - left + 1);

    for (const int next_y : {seed.y - 1, seed.y + 1}) {
      if (next_y < 0 || next_y >= height) continue;
      const std::ptrdiff_t next_row = static_cast<std::ptrdiff_t>(next_y) * width;
      bool in_run = false;
      for (int at = left; at <= right; ++at) {
        const bool open = fillable(next_row + at);
        if (open && !in_run) push(at, next_y);
        in_run = open;
      }
    }
  }
}

}  // namespace kelmori

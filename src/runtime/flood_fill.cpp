// SPDX-License-Identifier: MIT
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "runtime/display.h"
#include "runtime/program_end.h"

namespace kelmori {
namespace {

// What the fill may paint when paint and border colour are the same: every pixel not of the
// border colour. Painted pixels are border pixels then, and stop the fill by themselves.
struct NotBorder {
  std::uint8_t* page;
  int width;
  std::uint8_t border;  // also the paint

  bool operator()(int row, int at) const { return page[row * width + at] != border; }
  // Asks the cache for a row the fill will most likely scan next.
  void prefetch(int row, int at) const { __builtin_prefetch(page + row * width + at); }
  // Paints the run of fillable pixels from `left` through `at` up to the next border pixel
  // and returns its last column. The pixels from `at` on are looked at and painted in one
  // pass, sixteen at a time where SSE2 has them: the run's end is found in the block that
  // holds it, and that block is stored back with only the pixels before it painted.
  int paint_run(int row, int left, int at) const {
    std::uint8_t* start = page + row * width;
    if (left < at) std::memset(start + left, border, static_cast<std::size_t>(at - left));
#if defined(__SSE2__)
    const __m128i border_pixels = _mm_set1_epi8(static_cast<char>(border));
    for (; at + 16 <= width; at += 16) {
      auto* block = reinterpret_cast<__m128i*>(start + at);
      const __m128i pixels = _mm_loadu_si128(block);
      const auto found =
          static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(pixels, border_pixels)));
      if (found == 0) {
        _mm_storeu_si128(block, border_pixels);
        continue;
      }
      const int end = std::countr_zero(found);
      const __m128i index = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
      const __m128i kept = _mm_cmpgt_epi8(index, _mm_set1_epi8(static_cast<char>(end - 1)));
      _mm_storeu_si128(
          block, _mm_or_si128(_mm_and_si128(kept, pixels), _mm_andnot_si128(kept, border_pixels)));
      return at + end - 1;
    }
#endif
    const void* found = std::memchr(start + at, border, static_cast<std::size_t>(width - at));
    const int end = found == nullptr
                        ? width
                        : static_cast<int>(static_cast<const std::uint8_t*>(found) - start);
    std::memset(start + at, border, static_cast<std::size_t>(end - at));
    return end - 1;
  }
};

// Otherwise: every pixel neither of the border colour nor painted already.
struct NotBorderNorVisited {
  std::uint8_t* page;
  std::uint8_t* visited;
  int width;
  std::uint8_t border;
  std::uint8_t paint;

  bool operator()(int row, int at) const {
    const int i = row * width + at;
    return page[i] != border && visited[i] == 0;
  }
  void prefetch(int, int) const {}
  int paint_run(int row, int left, int at) const {
    while (at < width - 1 && (*this)(row, at + 1)) ++at;
    const auto count = static_cast<std::size_t>(at - left + 1);
    std::memset(page + row * width + left, paint, count);
    std::memset(visited + row * width + left, 1, count);
    return at;
  }
};

// The fill itself, apart from what makes a pixel fillable and how a run is painted. A span
// fill with an explicit stack, no recursion: each stack entry is a run of a row that has just
// been painted, with the direction of the neighbouring row still to scan from it. Scanning
// that row paints every run of fillable pixels touching the entry's run and pushes each new
// run on in the same direction, and back the other way over the part that reaches past the
// old run, where the area may turn a corner. Rows are scanned only next to painted runs, so
// each pixel is looked at about twice.
template <typename Fillable>
void fill_spans(int x, int y, int height, std::vector<FillSpan>& stack, std::size_t stack_limit,
                const Fillable& fillable) {
  // The stack's entries live in `stack`, its top in a local: pushing and popping touch no
  // more memory than the entry itself.
  std::size_t top = 0;
  const auto push = [&](int row, int left, int right, int direction) {
    const int next = row + direction;
    if (next < 0 || next >= height) return;
    if (top >= stack_limit) throw RuntimeError(kOutOfMemory);
    if (top == stack.size())
      stack.resize(std::min(stack_limit, std::max<std::size_t>(256, top * 2)));
    const FillSpan span{static_cast<std::int16_t>(row), static_cast<std::int16_t>(left),
                        static_cast<std::int16_t>(right), static_cast<std::int16_t>(direction)};
    if constexpr (std::endian::native == std::endian::little) {
      // One 64-bit store, which the pop's 64-bit load takes straight from the store buffer;
      // four 16-bit stores would make it wait until they reach the cache.
      const auto field = [](std::int16_t value) { return std::uint64_t{std::uint16_t(value)}; };
      const std::uint64_t whole = field(span.row) | field(span.left) << 16 |
                                  field(span.right) << 32 | field(span.direction) << 48;
      // memcpy, not std::bit_cast, which Emscripten's standard library lacks.
      static_assert(sizeof(FillSpan) == sizeof whole);
      std::memcpy(&stack[top++], &whole, sizeof whole);
    } else {
      stack[top++] = span;
    }
  };
  // Back over the part of the span's own row that a new run reaches past: pushed only while a
  // pixel there is still fillable. Painting only ever takes fillable pixels away, so a part
  // with none now would have none when its turn came; most are a few pixels of outline.
  const auto push_back_over = [&](const FillSpan& span, int row, int left, int right) {
    for (int at = left; at <= right; ++at) {
      if (fillable(span.row, at)) {
        push(row, left, right, -span.direction);
        return;
      }
    }
  };
  const auto left_end = [&](int row, int at) {
    while (at > 0 && fillable(row, at - 1)) --at;
    return at;
  };

  const int left = left_end(y, x);
  const int right = fillable.paint_run(y, left, x);
  push(y, left, right, -1);
  push(y, left, right, +1);

  while (top > 0) {
    const FillSpan span = stack[--top];
    const int row = span.row + span.direction;
    // The run found in this row will most likely go on to the row after it: that row's
    // pixels come from the second-level cache while this one is scanned.
    if (const int ahead = row + span.direction; ahead >= 0 && ahead < height) {
      fillable.prefetch(ahead, span.left);
    }
    int at = span.left;
    // Only the run through the old run's left end can reach further left.
    int run_left = fillable(row, at) ? left_end(row, at) : at;
    while (at <= span.right) {
      if (!fillable(row, at)) {
        run_left = ++at;
        continue;
      }
      const int run_right = fillable.paint_run(row, run_left, at);
      push(row, run_left, run_right, span.direction);
      if (run_left < span.left) push_back_over(span, row, run_left, span.left - 1);
      if (run_right > span.right) push_back_over(span, row, span.right + 1, run_right);
      // The pixel after the run is not fillable.
      at = run_right + 2;
      run_left = at;
    }
  }
}

}  // namespace

// Every pixel joined to the start through horizontal and vertical steps over pixels not of
// the border colour takes the paint colour.
void Display::flood_fill(int x, int y, int paint, std::optional<int> border) {
  const int width = m_mode.width;
  const int height = m_mode.height;
  if (x < 0 || x >= width || y < 0 || y >= height) return;
  const std::uint8_t paint_value = drawn_colour(paint);
  const std::uint8_t border_value = drawn_colour(border.value_or(paint));
  std::uint8_t* page = work();
  if (page[y * width + x] == border_value) return;

  if (paint_value == border_value) {
    fill_spans(x, y, height, m_fill_stack, m_fill_stack_limit,
               NotBorder{page, width, border_value});
    return;
  }
  // A visited mask keeps painted pixels from being filled again.
  m_fill_visited.assign(page_size(), 0);
  fill_spans(x, y, height, m_fill_stack, m_fill_stack_limit,
             NotBorderNorVisited{page, m_fill_visited.data(), width, border_value, paint_value});
}

}  // namespace kelmori

// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <utility>
#include <vector>

#include "runtime/display.h"

namespace kelmori {
namespace {

// The flood fill against the plainest fill there is, pixel by pixel in breadth-first order, on
// areas full of corners, holes and dead ends: the span fill must paint exactly the same pixels.
std::vector<std::uint8_t> reference_fill(const Display& display, int x, int y, int paint,
                                         int border) {
  const int width = display.mode().width;
  const int height = display.mode().height;
  const std::uint8_t* page = display.page_data(display.work_page());
  std::vector<std::uint8_t> result(page, page + width * height);
  std::vector<bool> reached(result.size(), false);
  std::vector<int> queue;
  const auto visit = [&](int px, int py) {
    if (px < 0 || px >= width || py < 0 || py >= height) return;
    const int i = py * width + px;
    if (reached[i] || page[i] == border) return;
    reached[i] = true;
    queue.push_back(i);
  };
  visit(x, y);
  for (std::size_t next = 0; next < queue.size(); ++next) {
    const int i = queue[next];
    result[i] = static_cast<std::uint8_t>(paint);
    visit(i % width - 1, i / width);
    visit(i % width + 1, i / width);
    visit(i % width, i / width - 1);
    visit(i % width, i / width + 1);
  }
  return result;
}

void set_pixel(Display& display, int x, int y, int colour) {
  display.filled_box(x, y, x, y, colour);
}

// Scattered pixels of the given colours, each with its share in percent; the rest colour 2.
void noise(Display& display, std::vector<std::pair<int, int>> colours) {
  std::mt19937 random(865);
  for (int y = 0; y < display.mode().height; ++y) {
    for (int x = 0; x < display.mode().width; ++x) {
      int roll = static_cast<int>(random() % 100);
      int colour = 2;
      for (const auto& [c, share] : colours) {
        if (roll < share) {
          colour = c;
          break;
        }
        roll -= share;
      }
      set_pixel(display, x, y, colour);
    }
  }
}

// A square spiral corridor of border colour 4 walls, winding in towards the centre.
void spiral(Display& display) {
  display.filled_box(0, 0, 639, 479, 2);
  int left = 0, top = 0, right = display.mode().width - 1, bottom = display.mode().height - 1;
  int x = left, y = top + 2;
  while (right - left > 4 && bottom - top > 4) {
    display.line(x, y, right - 2, y, 4);
    display.line(right - 2, y, right - 2, bottom - 2, 4);
    display.line(right - 2, bottom - 2, left + 2, bottom - 2, 4);
    display.line(left + 2, bottom - 2, left + 2, top + 4, 4);
    x = left + 2;
    y = top + 4;
    left += 2, top += 2, right -= 2, bottom -= 2;
  }
}

// Walls hanging from the top and standing on the bottom in turn, with pockets beside their
// ends, so the fill snakes up and down and must turn back into each pocket.
void comb(Display& display) {
  display.filled_box(0, 0, 639, 479, 2);
  const int height = display.mode().height;
  for (int x = 6; x < display.mode().width; x += 6) {
    const bool from_top = (x / 6) % 2 == 1;
    display.line(x, from_top ? 0 : 5, x, from_top ? height - 6 : height - 1, 4);
    const int end = from_top ? height - 20 : 19;
    display.line(x - 3, end, x, end, 4);
  }
}

struct FillCase {
  const char* name;
  int mode;
  std::function<void(Display&)> draw;
  int paint;
  int border;
};

TEST(DisplayFloodFillAreas, PaintsExactlyThePixelsJoinedToTheStart) {
  const FillCase cases[] = {
      {"sparse noise, paint is border", 7,
       [](Display& d) {
         noise(d, {{15, 35}});
       },
       15, 15},
      {"dense noise, paint is border", 7,
       [](Display& d) {
         noise(d, {{15, 44}});
       },
       15, 15},
      {"noise with paint-coloured pixels inside", 7,
       [](Display& d) {
         noise(d, {{4, 35}, {9, 20}});
       },
       9, 4},
      {"wide noise, paint is border", 12,
       [](Display& d) {
         noise(d, {{15, 38}});
       },
       15, 15},
      {"spiral", 7, spiral, 15, 4},
      {"spiral, wide", 12, spiral, 4, 4},
      {"comb", 7, comb, 4, 4},
      {"comb, paint differs", 12, comb, 9, 4},
  };
  for (const FillCase& c : cases) {
    SCOPED_TRACE(c.name);
    Display display;
    display.select_screen_mode(c.mode);
    c.draw(display);
    // Start at the first fillable pixel from the centre rightwards.
    const int y = display.mode().height / 2;
    int x = display.mode().width / 2;
    while (display.pixel(0, x, y) == c.border) ++x;
    const std::vector<std::uint8_t> expected = reference_fill(display, x, y, c.paint, c.border);
    display.flood_fill(x, y, c.paint, c.border);
    const std::uint8_t* page = std::as_const(display).page_data(0);
    int wrong = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) wrong += page[i] != expected[i];
    EXPECT_EQ(wrong, 0);
  }
}

}  // namespace
}  // namespace kelmori

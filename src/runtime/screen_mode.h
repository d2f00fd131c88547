// SPDX-License-Identifier: MIT
#pragma once
#include <optional>

namespace kelmori {

// The geometry of one display mode.
struct ScreenMode {
  int number;       // 0 is the start-up text mode
  int width;        // pixels
  int height;       // pixels
  int pages;        // display pages 0 .. pages - 1
  int cell_height;  // text cells are 8 pixels wide
  int rows;         // text rows on the screen
  int window_rows;  // text window: rows 1 .. window_rows scroll
  int aspect_x;     // shown pixel aspect, width : height, at 4:3
  int aspect_y;

  int columns() const { return width / 8; }
};

// The modes the display provides, or nothing for a mode it cannot provide.
std::optional<ScreenMode> find_screen_mode(int number);

inline constexpr int kTextMode = 0;

}  // namespace kelmori

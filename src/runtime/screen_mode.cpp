// SPDX-License-Identifier: MIT
#include "runtime/screen_mode.h"

namespace kelmori {

std::optional<ScreenMode> find_screen_mode(int number) {
  switch (number) {
    case 0:  // 80x25 text, drawn as 640x400 with 8x16 cells
      return ScreenMode{0, 640, 400, 1, 16, 25, 24, 5, 6};
    case 7:
      return ScreenMode{7, 320, 200, 8, 8, 25, 24, 5, 6};
    case 12:
      return ScreenMode{12, 640, 480, 1, 16, 30, 29, 1, 1};
    default:
      return std::nullopt;
  }
}

}  // namespace kelmori

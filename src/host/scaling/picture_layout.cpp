// SPDX-License-Identifier: MIT
#include "host/scaling/picture_layout.h"

#include <algorithm>

namespace kelmori {
namespace {

// The nearest integer to a / b, for positive b.
long long divide_rounded(long long a, long long b) {
  // Adding half of b first rounds halves up, so 9 / 2 gives 5. The division truncates toward zero,
  // so a must not be negative.
  return (2 * a + b) / (2 * b);
}

int ceil_div(int a, int b) {
  return (a + b - 1) / b;
}

}  // namespace

PictureLayout layout_picture(int out_w, int out_h, int width, int height, int aspect_x,
                             int aspect_y, PictureFit fit, int max_texture) {
  PictureLayout layout;
  if (out_w <= 0 || out_h <= 0 || width <= 0 || height <= 0) return layout;

  if (fit == PictureFit::PixelPerfect) {
    // At least 1 even when the output is smaller than the picture; the offsets then go negative,
    // e.g. -10 for 320 columns in 300, and the picture overhangs both sides.
    const int n = std::max(1, std::min(out_w / width, out_h / height));
    layout.picture = {(out_w - width * n) / 2, (out_h - height * n) / 2, width * n, height * n};
    layout.prescale_x = layout.prescale_y = n;
    return layout;
  }

  // The shown shape, e.g. 1600 : 1200 for 320x200 with pixels 5 : 6.
  const long long shape_w = static_cast<long long>(width) * aspect_x;
  const long long shape_h = static_cast<long long>(height) * aspect_y;
  int w = out_w;
  int h = out_h;
  // Cross-multiplied comparison of the two aspect ratios, free of rounding. For 320x200 at 5 : 6
  // in 1920x1200, 2304000 > 1920000, so the height limits and w becomes 1600.
  if (out_w * shape_h <= out_h * shape_w) {
    h = static_cast<int>(std::max(1LL, divide_rounded(out_w * shape_h, shape_w)));
  } else {
    w = static_cast<int>(std::max(1LL, divide_rounded(out_h * shape_w, shape_h)));
  }
  layout.picture = {(out_w - w) / 2, (out_h - h) / 2, w, h};
  // The inner max keeps clamp's upper bound from falling below 1 when a native side exceeds
  // `max_texture`.
  layout.prescale_x = std::clamp(ceil_div(w, width), 1, std::max(1, max_texture / width));
  layout.prescale_y = std::clamp(ceil_div(h, height), 1, std::max(1, max_texture / height));
  layout.smooth = layout.prescale_x * width != w || layout.prescale_y * height != h;
  return layout;
}

PicturePoint picture_point(const PictureLayout& layout, int width, int height, int out_x,
                           int out_y) {
  const PixelRect& p = layout.picture;
  if (p.w <= 0 || p.h <= 0) return {};
  return {(out_x + 0.5 - p.x) * width / p.w, (out_y + 0.5 - p.y) * height / p.h};
}

WindowSize default_window_size(int usable_w, int usable_h) {
  // Room for the title bar and frame that the desktop adds around the window.
  constexpr int kFrame = 64;
  const int room_w = std::max(usable_w, 320);
  const int room_h = std::max(usable_h - kFrame, 240);
  // A usable 1920x1080 leaves 1016 rows, so n = min(3, 2) = 2 and the window is 1280x960.
  const int n = std::min(room_w / 640, room_h / 480);
  if (n >= 1) return {640 * n, 480 * n};
  if (room_w * 3 <= room_h * 4) return {room_w, room_w * 3 / 4};
  return {room_h * 4 / 3, room_h};
}

}  // namespace kelmori

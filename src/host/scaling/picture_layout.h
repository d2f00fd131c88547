// SPDX-License-Identifier: MIT
#pragma once

namespace kelmori {

// How a mode's picture is fitted into a window.
enum class PictureFit {
  Aspect,        // the mode's shown aspect (4:3), as large as the window allows
  PixelPerfect,  // an integer multiple of the native pixels, square
};

struct PixelRect {
  int x = 0, y = 0, w = 0, h = 0;
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// Where the picture goes in the window's output, and how it gets there: the native pixels are
// first repeated `prescale_x` by `prescale_y` times (sharp blocks), and that image is then
// filtered smoothly onto `picture` when `smooth`, or copied unchanged when it already has the
// picture's size. The rest of the output is black.
struct PictureLayout {
  PixelRect picture;
  int prescale_x = 1;
  int prescale_y = 1;
  bool smooth = false;
  friend bool operator==(const PictureLayout&, const PictureLayout&) = default;
};

// The native picture is `width` x `height`, its pixels shown `aspect_x` : `aspect_y` (wide to
// high); the output is `out_w` x `out_h`. The pre-scale is the smallest integer one at least as
// large as the picture, so the smooth step only ever shrinks, by less than one block: every
// native pixel edge is blended over at most one output pixel, and all rows and columns come out
// equally thick. `max_texture` bounds the pre-scaled image's sides.
PictureLayout layout_picture(int out_w, int out_h, int width, int height, int aspect_x,
                             int aspect_y, PictureFit fit, int max_texture = 8192);

// A point of a picture in its native pixels, fractional: (0, 0) is its top left corner and
// (width, height) its bottom right; a point of the output beside the picture lies outside those.
struct PicturePoint {
  double x = 0, y = 0;
};

// Where the centre of output pixel `out_x`, `out_y` falls on a picture `width` x `height` laid
// out by `layout`: where a pointer over the window points on the picture.
PicturePoint picture_point(const PictureLayout& layout, int width, int height, int out_x,
                           int out_y);

struct WindowSize {
  int w = 0, h = 0;
  friend bool operator==(const WindowSize&, const WindowSize&) = default;
};

// The window's size at start on a desktop whose usable area is `usable_w` x `usable_h`: the
// largest multiple of 640x480 that fits with room for the window's frame, else the largest
// 4:3 size that fits.
WindowSize default_window_size(int usable_w, int usable_h);

}  // namespace kelmori

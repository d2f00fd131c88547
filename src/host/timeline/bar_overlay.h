// SPDX-License-Identifier: MIT
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/scaling/picture_layout.h"
#include "host/timeline/demo_timeline.h"
#include "runtime/frame_view.h"

namespace kelmori {

// The timeline bar drawn over the picture in its own pixels and colours, as the window shows
// it: a black box over the bottom, where the demo stands as text on the text grid's row before
// the last (where the position line goes), and under it the track: played in red, the rest in
// grey, a gap where each part begins, a white knob at the moment. The part under the pointer
// stands out, its name in a box above its mark.

// How much of the bar is drawn while it fades: all of it at kBarLevels, none at 0, between
// them an ordered dither of the bar over the picture.
inline constexpr int kBarLevels = 16;

// What the bar shows.
struct BarLook {
  int level = kBarLevels;
  std::int64_t moment = 0;
  std::optional<Part> hovered{};
  std::string status{};                            // after the position ("  ×0.5  paused")
  std::optional<std::int64_t> loop_a{}, loop_b{};  // the A-B loop's marks, as set
  friend bool operator==(const BarLook&, const BarLook&) = default;
};

// Where the bar goes over a picture `width` x `height`, in its native pixels.
struct BarGeometry {
  int width = 0, height = 0;
  int cell_height = 8;  // the mode's text cells: 8x8 in 200 lines, 8x16 in more
  int top = 0;          // the first row it draws on: the hovered part's name above the box
  PixelRect box;        // the black box, to the picture's bottom
  int text_x = 0, text_y = 0;
  PixelRect track;
};
BarGeometry bar_geometry(int width, int height);

// The column of the track where `moment` stands in a run `length` long.
int knob_column(const BarGeometry& geometry, std::int64_t moment, std::int64_t length);

// A pointer over the picture, for the bar: how far along the track it is (0 to 1, its ends
// beyond the track's), and whether it is over the bar itself rather than the picture above.
struct BarPoint {
  double along = 0;
  bool on_bar = false;
};
BarPoint bar_point(const BarGeometry& geometry, PicturePoint at);

// The picture with the bar over it, drawn into a copy held in `buffer`, never into the demo's
// pages; the view returned points into `buffer`. A picture too small for it comes back as it is.
FrameView with_timeline_bar(const FrameView& picture, const BarLook& look,
                            const DemoTimeline& timeline, std::vector<std::uint8_t>& buffer);

}  // namespace kelmori

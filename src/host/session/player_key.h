// SPDX-License-Identifier: MIT
#pragma once

namespace kelmori {

// What the player's own keys ask of a real-time session, on every host that has them: the
// demo never sees them.
enum class PlayerKey {
  FrameForward,  // pause on the next frame of the timeline's grid
  FrameBack,     // pause on the frame before
  Slower,        // the next speed down the ladder 0.25, 0.5, 0.75, 1, 1.25, 1.5, 2, 3, 4
  Faster,        // the next one up
  HalfSpeed,
  DoubleSpeed,
  NormalSpeed,
  Screenshot,  // save the native frame on view as a PNG named for its moment
  ToggleLoop,  // start again at the end, or not
  AbLoop,      // mark A, mark B and loop from A to B, clear
  VolumeDown,  // 10 down
  VolumeUp,    // 10 up
  Mute,        // mute and unmute
};

}  // namespace kelmori

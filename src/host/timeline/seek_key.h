// SPDX-License-Identifier: MIT
#pragma once

namespace kelmori {

// What the seek keys ask for, on every host that has them.
enum class SeekKey {
  Forward,       // 5 s on
  Back,          // 5 s back
  NextPart,      // the start of the next part
  PreviousPart,  // the start of this part, or of the one before when just begun
  Home,          // the program's start
};

}  // namespace kelmori

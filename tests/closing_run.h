// SPDX-License-Identifier: MIT
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/tone_synth.h"

namespace kelmori::testing {

// A picture the program put on view, read back as text.
struct Shown {
  std::int64_t at;  // virtual time, in timer counts
  int mode;
  bool blank;                     // all one colour
  std::vector<std::string> rows;  // text rows from row 1, trailing empty rows dropped
};

// The whole demo on virtual time at 60 frames a second, from noon, no key pressed: what it
// showed from the last frame before the closing screen on, the tone it sounded, how it ended.
struct WholeRun {
  int exit_code = -1;
  std::vector<Shown> closing;  // the last picture before mode 12, then every one after
  std::vector<ToneChange> tones;
  std::int64_t end = 0;  // when the program ended
  int mode_at_end = -1;  // the mode on view then
  bool blank_at_end = false;
};

// Run once for the whole test program and kept.
const WholeRun& whole_run();

}  // namespace kelmori::testing

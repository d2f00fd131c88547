// SPDX-License-Identifier: MIT
#pragma once

namespace kelmori {

struct Options;

// How the program's page copies are paced in a real-time host.
struct Pacing {
  enum class Kind {
    Refresh,      // one frame per refresh of the display: a page copy waits until it is shown
    Fixed,        // `fps` frames a second, in slots of a precise timer
    Unthrottled,  // as fast as the program draws; the display shows the newest frame
  };
  Kind kind = Kind::Refresh;
  int fps = 60;
};

// The pacing that --fps N, --fps max or neither asks for.
Pacing pacing_of(const Options& options);

}  // namespace kelmori

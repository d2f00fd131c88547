// SPDX-License-Identifier: MIT
#pragma once
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/frame_view.h"

namespace kelmori {

// How long a host shows the position line once a seek has arrived.
inline constexpr std::chrono::milliseconds kPositionLineTime{1200};

// When a host shows the position line: from the seek key until the seek's run has reached real
// time, however long that takes on a slow machine, then kPositionLineTime more, so that the new
// moment's picture always carries the line for about a second. `arrivals` is the timeline's
// count of runs that have reached real time; seek_asked() takes the count from before the seek
// was asked, since its run may arrive at once.
class PositionLineTimer {
 public:
  void seek_asked(std::uint64_t arrivals) {
    m_waiting = true;
    m_arrivals = arrivals;
  }
  bool showing(std::uint64_t arrivals, std::chrono::steady_clock::time_point now) {
    if (m_waiting && arrivals != m_arrivals) {
      m_waiting = false;
      m_until = now + kPositionLineTime;
    }
    return m_waiting || now < m_until;
  }

 private:
  bool m_waiting = false;
  std::uint64_t m_arrivals = 0;
  std::chrono::steady_clock::time_point m_until{};
};

// The position line's text as the machine's font shows it: its one character beyond ASCII, the
// speed's "×", as an "x".
std::string in_machine_font(std::string_view text);

// The picture with a line of text over its bottom left corner, white on a black box, in the
// machine's own font at the picture's own size: where the host says where the demo stands. It
// is drawn into a copy held in `buffer`, never into the demo's pages; the view returned points
// into `buffer`. `bottom_inset`: how many of the picture's bottom rows the host covers with
// something of its own while it shows (a page's controls over the picture); the line then
// stands on the lowest row of the text grid that keeps its box wholly above them.
FrameView with_position_line(const FrameView& picture, std::string_view text,
                             std::vector<std::uint8_t>& buffer, int bottom_inset = 0);

}  // namespace kelmori

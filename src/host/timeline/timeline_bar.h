// SPDX-License-Identifier: MIT
#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/timeline/demo_timeline.h"

namespace kelmori {

// The timeline bar as every host that has one shows it: the moment at a point along it, the
// parts' marks, when it shows, and the terminal's text form of it. Along the bar is 0 at its
// left end (the program's start) and 1 at its right (the run's end).

// The bar shows this long after the last pointer move (or after a seek key's run arrives),
// then fades out over kBarFade.
inline constexpr std::chrono::milliseconds kBarShown{2000};
inline constexpr std::chrono::milliseconds kBarFade{1000};

// The moment at `along` the bar of a run `length` long, in timer counts: within the run and
// short of its very end, where the program would be over.
std::int64_t moment_along(double along, std::int64_t length);
// Where `moment` stands along the bar, from 0 to 1.
double along_of(std::int64_t moment, std::int64_t length);

// Where a part begins along the bar.
struct PartMark {
  Part part = Part::Title;
  double along = 0;
  friend bool operator==(const PartMark&, const PartMark&) = default;
};
// A mark for each part the run reaches, in order, the title's at 0.
std::vector<PartMark> part_marks(const DemoTimeline& timeline);

// "0:47 [=======|----] 1:10 cube": the moment, the bar with `|` where the demo stands, the
// run's length and the part, in `columns` characters. Where they are few the part's name goes
// first, then the bar ("0:47 / 1:10"), and what is left is cut short.
// `status` (the player's controls, "  ×0.5  paused") goes after the part, and first where the
// columns are few.
std::string text_bar(std::int64_t now, const DemoTimeline& timeline, int columns,
                     std::string_view status = {});

// When the bar shows: for kBarShown after the pointer last moved, throughout a drag, and from a
// seek key until its run reaches real time (however long that takes) and kBarShown after, then
// fading over kBarFade. `arrivals` is the timeline's count of runs that reached real time, as
// for the position line.
class BarVisibility {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  void pointer_moved(TimePoint now) { shown_from(now); }
  void seek_asked(std::uint64_t arrivals) {
    m_waiting = true;
    m_arrivals = arrivals;
  }
  void held(bool held) { m_held = held; }
  // 1 while the bar shows, 0 once it is hidden, falling from 1 to 0 while it fades.
  double opacity(std::uint64_t arrivals, TimePoint now);

 private:
  void shown_from(TimePoint now);

  std::optional<TimePoint> m_from;
  bool m_held = false;
  bool m_waiting = false;
  std::uint64_t m_arrivals = 0;
};

}  // namespace kelmori

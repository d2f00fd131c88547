// SPDX-License-Identifier: MIT
#include "host/timeline/timeline_bar.h"

#include <algorithm>
#include <cmath>

namespace kelmori {
namespace {

// The narrowest bar worth drawing: fewer cells than this say nothing a number does not.
constexpr int kNarrowestBar = 5;

// Needs at least one cell, as the upper bound of the clamp is `cells - 1`. An `along` of 1 would
// land one past the end, so it goes on the last cell; 0.5 of 10 cells gives "=====|----".
std::string bar_cells(double along, int cells) {
  const int at = std::clamp(static_cast<int>(along * cells), 0, cells - 1);
  return std::string(at, '=') + '|' + std::string(cells - 1 - at, '-');
}

}  // namespace

std::int64_t moment_along(double along, std::int64_t length) {
  const std::int64_t last = std::max<std::int64_t>(length - 1, 0);
  // At the right end this is `length` itself, which the clamp below takes back by one count: of
  // 1000, 0.5 gives 500 and 1 gives 999. An empty run gives 0.
  const double moment = std::floor(std::clamp(along, 0.0, 1.0) * static_cast<double>(length));
  return std::clamp(static_cast<std::int64_t>(moment), std::int64_t{0}, last);
}

double along_of(std::int64_t moment, std::int64_t length) {
  if (length <= 0) return 0;
  return std::clamp(static_cast<double>(moment) / static_cast<double>(length), 0.0, 1.0);
}

std::vector<PartMark> part_marks(const DemoTimeline& timeline) {
  std::vector<PartMark> marks;
  for (int part = 0; part < kParts; ++part) {
    const std::int64_t start = timeline.part_starts[part];
    // The title is exempt, so even a run of length 0 has one mark. Stopping at the first part not
    // reached relies on the starts being in ascending order.
    if (part > 0 && start >= timeline.length) break;
    marks.push_back({static_cast<Part>(part), along_of(start, timeline.length)});
  }
  return marks;
}

std::string text_bar(std::int64_t now, const DemoTimeline& timeline, int columns,
                     std::string_view status) {
  if (!status.empty()) {
    // Counted in characters: the speed's "×" is two bytes.
    const auto width = static_cast<int>(std::count_if(status.begin(), status.end(), [](char c) {
      return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
    // The inner call has no status, so this recurses only once. A status 14 wide is kept at 54
    // columns and dropped at 53.
    if (columns - width >= 40)
      return text_bar(now, timeline, columns - width) + std::string(status);
  }
  const std::string at = moment_text(now, timeline);
  const std::string length = length_text(timeline);
  const std::string part = part_name(timeline.part_at(now));
  const double along = along_of(now, timeline.length);
  for (const bool with_part : {true, false}) {
    const std::string after = "] " + length + (with_part ? " " + part : "");
    // The 2 is for " [". With "0:47", "1:10" and "cube", 21 columns leave 4 cells, too few, then 9
    // without the part.
    const int cells = columns - static_cast<int>(at.size() + 2 + after.size());
    if (cells >= kNarrowestBar) return at + " [" + bar_cells(along, cells) + after;
  }
  // A negative width cast to `size_t` would be huge and cut nothing.
  return (at + " / " + length).substr(0, static_cast<std::size_t>(std::max(columns, 0)));
}

void BarVisibility::shown_from(TimePoint now) {
  if (!m_from || *m_from < now) m_from = now;
}

double BarVisibility::opacity(std::uint64_t arrivals, TimePoint now) {
  // This comes before the held check so that an arrival during a drag still starts the showing
  // time.
  if (m_waiting && arrivals != m_arrivals) {
    m_waiting = false;
    shown_from(now);
  }
  if (m_held || m_waiting) return 1;
  if (!m_from) return 0;
  const auto fading = now - (*m_from + kBarShown);
  if (fading < fading.zero()) return 1;
  if (fading >= kBarFade) return 0;
  // 2500 ms after `m_from`, `fading` is 500 ms and the result 0.5.
  return 1 - std::chrono::duration<double>(fading) / kBarFade;
}

}  // namespace kelmori

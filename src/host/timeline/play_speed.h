// SPDX-License-Identifier: MIT
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/tone_synth.h"

namespace kelmori {

// How fast the demo plays: the same film X times as fast, X a fraction from 1/4 to 4. Its
// clock runs X times as fast as the wall clock, it draws X times as many frames a second, and
// the tune's notes and gaps last 1/X as long at their own pitch. The demo's own time is
// unchanged by it: moments, seeks and frames are those of speed 1. Kept exact as a fraction,
// so that a recording's frames and samples at a speed are the same on every run and every
// build.
class PlaySpeed {
 public:
  constexpr PlaySpeed() = default;
  // num / den, reduced; the caller keeps it within kSlowest to kFastest.
  PlaySpeed(std::int64_t num, std::int64_t den);

  // "0.5", "2", "1.25" (at most six decimals), within 0.25 to 4; nothing otherwise.
  static std::optional<PlaySpeed> parse(std::string_view text);

  std::int64_t num() const { return m_num; }
  std::int64_t den() const { return m_den; }
  bool normal() const { return m_num == m_den; }
  double value() const { return static_cast<double>(m_num) / static_cast<double>(m_den); }
  // "0.5", "1.25", "3".
  std::string text() const;

  // The time, on the wall clock that plays it (or a recording's own clock), that `counts` of
  // the demo's time take, rounded down: counts / X.
  std::int64_t played(std::int64_t counts) const;
  // The demo's time that `played` counts of the wall clock hold, rounded down: played * X.
  std::int64_t demo(std::int64_t played) const;

  // The speed keys: the next step down or up the ladder 0.25, 0.5, 0.75, 1, 1.25, 1.5, 2, 3, 4
  // (from between two steps, the nearer one that way); half and double, within the range.
  PlaySpeed slower() const;
  PlaySpeed faster() const;
  PlaySpeed halved() const;
  PlaySpeed doubled() const;

  friend bool operator==(const PlaySpeed& a, const PlaySpeed& b) {
    return a.m_num == b.m_num && a.m_den == b.m_den;
  }
  // a < b: a is slower.
  friend bool operator<(const PlaySpeed& a, const PlaySpeed& b) {
    return static_cast<__int128>(a.m_num) * b.m_den < static_cast<__int128>(b.m_num) * a.m_den;
  }

 private:
  std::int64_t m_num = 1;
  std::int64_t m_den = 1;
};

// The tune's changes on the clock that plays them at `speed`: each at played(at), so its notes
// and gaps last 1/X as long and their pitch stays.
std::vector<ToneChange> played_changes(const std::vector<ToneChange>& changes, PlaySpeed speed);

inline const PlaySpeed kSlowest{1, 4};
inline const PlaySpeed kFastest{4, 1};

}  // namespace kelmori

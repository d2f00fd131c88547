// SPDX-License-Identifier: MIT
#include "host/timeline/play_speed.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <numeric>

namespace kelmori {
namespace {

// Keeps playing speeds as reduced fractions and does the arithmetic on them: reading and writing
// them, converting times between the demo's clock and the playing one, and stepping for the speed
// keys. The steps here must stay in ascending order, as slower() searches them from the end and
// faster() from the start, each taking the first match.
const std::array<PlaySpeed, 9> kLadder = {PlaySpeed{1, 4}, PlaySpeed{1, 2}, PlaySpeed{3, 4},
                                          PlaySpeed{1, 1}, PlaySpeed{5, 4}, PlaySpeed{3, 2},
                                          PlaySpeed{2, 1}, PlaySpeed{3, 1}, PlaySpeed{4, 1}};

PlaySpeed within_range(PlaySpeed speed) {
  if (speed < kSlowest) return kSlowest;
  if (kFastest < speed) return kFastest;
  return speed;
}

}  // namespace

PlaySpeed::PlaySpeed(std::int64_t num, std::int64_t den) {
  // Reducing lets operator== compare the fields directly: 50/100 and 1/2 both become 1/2. The two
  // must not both be 0, as the divisor would be 0.
  const std::int64_t common = std::gcd(num, den);
  m_num = num / common;
  m_den = den / common;
}

std::optional<PlaySpeed> PlaySpeed::parse(std::string_view text) {
  // Digits, then at most one point and six more digits: read exactly, never through a double.
  std::int64_t num = 0;
  std::int64_t den = 1;
  bool point = false;
  int digits = 0;
  int decimals = 0;
  for (const char c : text) {
    if (c == '.' && !point) {
      point = true;
      continue;
    }
    // Twelve digits and six decimals keep both numbers well inside 64 bits. A second point is
    // refused here too, as it is no digit. "1.25" gives 125/100, reduced to 5/4.
    if (c < '0' || c > '9' || digits >= 12 || decimals >= 6) return std::nullopt;
    num = num * 10 + (c - '0');
    ++digits;
    if (point) {
      den *= 10;
      ++decimals;
    }
  }
  if (digits == 0) return std::nullopt;
  const PlaySpeed speed{num, den};
  if (speed < kSlowest || kFastest < speed) return std::nullopt;
  return speed;
}

std::string PlaySpeed::text() const {
  char text[32];
  // Six significant digits, so 1.234567 reads "1.23457" and parsing the text may give a slightly
  // different speed.
  std::snprintf(text, sizeof text, "%.6g", value());
  return text;
}

std::int64_t PlaySpeed::played(std::int64_t counts) const {
  // The product is taken in 128 bits so that it can't overflow before the division. At 3/2, 100
  // counts play in 66, and demo(66) gives 99: the round trip can lose a count.
  return static_cast<std::int64_t>(static_cast<__int128>(counts) * m_den / m_num);
}

std::int64_t PlaySpeed::demo(std::int64_t played) const {
  return static_cast<std::int64_t>(static_cast<__int128>(played) * m_num / m_den);
}

std::vector<ToneChange> played_changes(const std::vector<ToneChange>& changes, PlaySpeed speed) {
  std::vector<ToneChange> played;
  played.reserve(changes.size());
  for (const ToneChange& change : changes)
    played.push_back({speed.played(change.at), change.divisor});
  return played;
}

PlaySpeed PlaySpeed::slower() const {
  const auto next = std::find_if(kLadder.rbegin(), kLadder.rend(),
                                 [&](const PlaySpeed& step) { return step < *this; });
  return next == kLadder.rend() ? kSlowest : *next;
}

PlaySpeed PlaySpeed::faster() const {
  const auto next = std::find_if(kLadder.begin(), kLadder.end(),
                                 [&](const PlaySpeed& step) { return *this < step; });
  return next == kLadder.end() ? kFastest : *next;
}

PlaySpeed PlaySpeed::halved() const {
  // The clamp means doubling need not undo this: 3/8 halves to 3/16, is raised to 1/4, and doubles
  // to 1/2.
  return within_range(m_num % 2 == 0 ? PlaySpeed{m_num / 2, m_den} : PlaySpeed{m_num, m_den * 2});
}

PlaySpeed PlaySpeed::doubled() const {
  return within_range(m_den % 2 == 0 ? PlaySpeed{m_num, m_den / 2} : PlaySpeed{m_num * 2, m_den});
}

}  // namespace kelmori

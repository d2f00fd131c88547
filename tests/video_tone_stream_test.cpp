// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "host/virtual_time/tone_stream.h"
#include "runtime/timing.h"

namespace kelmori {
namespace {

constexpr std::int64_t kMs = kTimerHz / 1000;  // about a millisecond, in timer counts

// Tone changes as a run makes them: in time order, some on the same sample, one at the very
// start, one after the end.
const std::vector<std::vector<ToneChange>> kRuns = {
    {},
    {{0, 1193}},
    {{10 * kMs, 2711}, {60 * kMs, 0}, {61 * kMs, 1521}, {200 * kMs, 0}},
    {{5 * kMs, 3000}, {5 * kMs + 1, 0}, {5 * kMs + 2, 1000}, {90 * kMs, 0}},
    {{2 * kMs, 150}, {150 * kMs, 1706}, {400 * kMs, 0}},
};

// Ways of cutting a stream into pieces, by the length of each piece in samples (repeated).
const std::vector<std::vector<std::int64_t>> kPieces = {
    {1},
    {800},
    {3, 1000, 17},
    {100000},
};

TEST(ToneStream, InPiecesEqualsTheWholeRunRenderedAtItsEnd) {
  const std::int64_t end = 300 * kMs;  // the second run's last change is after it
  for (const Speaker speaker : {Speaker::Small, Speaker::Raw}) {
    const ToneSettings settings{.sample_rate = 48000, .speaker = speaker, .volume = 80};
    for (const auto& changes : kRuns) {
      const std::vector<std::int16_t> whole = render_tone_changes(changes, end, settings);
      const auto total = static_cast<std::int64_t>(whole.size());
      for (const auto& pieces : kPieces) {
        ToneStream stream(settings);
        std::vector<std::int16_t> streamed;
        for (std::size_t i = 0; stream.rendered() < total; ++i) {
          const std::int64_t before = stream.rendered();
          const std::int64_t next = std::min(total, before + pieces[i % pieces.size()]);
          const auto piece = stream.render_until(changes, next);
          ASSERT_EQ(static_cast<std::int64_t>(piece.size()), next - before);
          streamed.insert(streamed.end(), piece.begin(), piece.end());
        }
        ASSERT_EQ(streamed, whole) << changes.size() << " changes, pieces of " << pieces[0];
      }
    }
  }
}

TEST(ToneStream, AStreamOnlyGrowsAndAnEmptyPieceIsEmpty) {
  ToneStream stream(ToneSettings{});
  const std::vector<ToneChange> changes = {{0, 1193}};
  EXPECT_EQ(stream.render_until(changes, 480).size(), 480u);
  EXPECT_TRUE(stream.render_until(changes, 480).empty());
  EXPECT_TRUE(stream.render_until(changes, 100).empty());
  EXPECT_EQ(stream.rendered(), 480);
}

}  // namespace
}  // namespace kelmori

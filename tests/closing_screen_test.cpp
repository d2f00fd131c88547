// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "closing_run.h"
#include "runtime/screen_mode.h"
#include "runtime/timing.h"

namespace kelmori {
namespace {

using testing::Shown;
using testing::whole_run;

constexpr std::int64_t kMusicTick = kCountsPerMusicTick;
constexpr std::int64_t kSystemTick = kCountsPerSystemTick;

const std::string kCaption = "Rigtige m\x91nd laver selv deres 3d-motor";
const std::vector<std::string> kTaglineOnly = {"und jetzt - tanzen zur Musik!!"};
const std::vector<std::string> kAllLines = {
    "und jetzt - tanzen zur Musik!!",
    "Greets: Halvgar og hans \x91t",
    "Pelko, Vu, Dreb, Sajk, Fim, Rundel, Trel0vik, Dobbergrum, Ulvo",
    "Vrangsoft (KU rulez!!)",
    "...",
};

// The first picture of the closing screen showing exactly these rows.
const Shown& first_showing(const std::vector<std::string>& rows) {
  for (const Shown& shown : whole_run().closing) {
    if (shown.mode == 12 && shown.rows == rows) return shown;
  }
  throw std::logic_error("never shown");
}

TEST(ClosingScreen, TheLastCubeFrameStaysOnViewUntilTheModeChanges) {
  const std::vector<Shown>& closing = whole_run().closing;
  ASSERT_GE(closing.size(), 2u);
  // The clear blanks the hidden work page only: what is on view before the 640x480 mode is
  // a cube frame under its caption, then that mode's empty screen.
  EXPECT_EQ(closing[0].mode, 7);
  EXPECT_FALSE(closing[0].blank);
  ASSERT_FALSE(closing[0].rows.empty());
  EXPECT_EQ(closing[0].rows[0], kCaption);
  EXPECT_EQ(closing[1].mode, 12);
  EXPECT_TRUE(closing[1].blank);
}

TEST(ClosingScreen, ShowsTheTaglineAloneForThePauseThenTheFourGreetingsLines) {
  const Shown& tagline = first_showing(kTaglineOnly);
  const Shown& all = first_showing(kAllLines);
  // The pause of 2 s is 36 system ticks counted from the next one: 35 to 36 ticks.
  EXPECT_GT(all.at - tagline.at, 35 * kSystemTick - kSystemTick);
  EXPECT_LE(all.at - tagline.at, 36 * kSystemTick);
  for (const Shown& shown : whole_run().closing) {
    if (&shown < &tagline || shown.mode != 12) continue;
    if (shown.at < all.at) {
      EXPECT_EQ(shown.rows, kTaglineOnly) << "during the pause, at " << shown.at;
    } else if (&shown >= &all) {
      // Rows 1 to 5 from column 1, until the program ends.
      EXPECT_EQ(shown.rows, kAllLines) << "at " << shown.at;
    } else {
      // The four lines come one after the other at the same moment, without delay.
      EXPECT_EQ(shown.at, all.at);
    }
  }
}

TEST(ClosingScreen, PlaysTheTuneOnlyOnceAllFiveLinesAreOnTheScreen) {
  const std::vector<ToneChange>& tones = whole_run().tones;
  ASSERT_FALSE(tones.empty());
  const std::int64_t greeted = first_showing(kAllLines).at;
  // The first tone comes at the music tick after the play call, which follows the last line.
  EXPECT_EQ(tones.front().at, (greeted / kMusicTick + 1) * kMusicTick);
  EXPECT_NE(tones.front().divisor, 0);
  // Two phrases of 2834 ticks back to back, 9.73 s to the end of the last gap (22 ticks).
  EXPECT_EQ(tones.back().at - tones.front().at, (2 * 2834 - 22) * kMusicTick);
}

TEST(ClosingScreen, EndsThreeSecondsAfterTheSecondPlayCallWhileItsLastNoteSounds) {
  const testing::WholeRun& run = whole_run();
  ASSERT_GE(run.tones.size(), 2u);
  const ToneChange& last_note = run.tones[run.tones.size() - 2];
  const ToneChange& silence = run.tones.back();
  ASSERT_NE(last_note.divisor, 0);
  // The second play call returns in the last tick before the gap ahead of the last note (10
  // ticks); the pause of 3 s, 55 system ticks counted from the next, starts there.
  const std::int64_t returned_latest = last_note.at - 10 * kMusicTick;
  EXPECT_GT(run.end - returned_latest, 54 * kSystemTick - kMusicTick);
  EXPECT_LE(run.end - returned_latest, 55 * kSystemTick);
  // So the last note sounds after the pause has begun, and ends within it.
  EXPECT_LT(silence.at, run.end);
  EXPECT_EQ(silence.at - last_note.at, 157 * kMusicTick);
}

TEST(ClosingScreen, EndsWithCodeZeroTheToneSilentAndTheStartUpTextModeBack) {
  const testing::WholeRun& run = whole_run();
  EXPECT_EQ(run.exit_code, 0);
  ASSERT_FALSE(run.tones.empty());
  EXPECT_EQ(run.tones.back().divisor, 0);
  EXPECT_EQ(run.mode_at_end, kTextMode);
  EXPECT_TRUE(run.blank_at_end);
  // About 70 s in all: 10 s of titles, three scenes of just over 15 s, the closing screen.
  EXPECT_NEAR(static_cast<double>(run.end) / kTimerHz, 69.5, 0.3);
}

}  // namespace
}  // namespace kelmori

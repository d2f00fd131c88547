// SPDX-License-Identifier: MIT
#include "runtime/music_player.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "demo_run.h"
#include "runtime/runtime.h"

namespace kelmori {
namespace {

using Kind = MusicEntry::Kind;

const std::string kFirstPhrase = "T200l8o3gfego4ceo3go4cegl4eeel8egl4el8egl4el8eggfdo3bl4g";
const std::string kSecondPhrase = "T200o3l8ggfgbo4do3gbo4dfl4bbbl8afl4bl8afl4bl8afageco3l4g";
constexpr std::int64_t kTick = kCountsPerMusicTick;

TEST(MusicPlayer, HoldsThirtyEightEntries) {
  MusicPlayer player;
  for (std::size_t i = 0; i < MusicPlayer::kCapacity; ++i) {
    EXPECT_FALSE(player.full());
    ASSERT_TRUE(player.enqueue({Kind::Note, 5, 100}));
  }
  EXPECT_TRUE(player.full());
  EXPECT_FALSE(player.enqueue({Kind::Gap, 5, 0}));
  // At the end of the program the queue is released: it takes 38 entries again.
  player.stop();
  for (std::size_t i = 0; i < MusicPlayer::kCapacity; ++i) {
    ASSERT_TRUE(player.enqueue({Kind::Gap, 5, 0}));
  }
}

TEST(MusicPlayer, SoundsEachEntryForItsTicksFromTheTickAfterTheStart) {
  MusicPlayer player;
  EXPECT_TRUE(player.foreground_may_return());  // nothing to wait for
  player.enqueue({Kind::Note, 3, 100});
  player.enqueue({Kind::Gap, 2, 0});
  player.enqueue({Kind::Note, 1, 200});
  // Queued but not started: the ticks pass it by, and a foreground call would wait.
  player.tick();
  EXPECT_FALSE(player.playing());
  EXPECT_EQ(player.divisor(), 0);
  EXPECT_FALSE(player.foreground_may_return());

  player.start();
  EXPECT_TRUE(player.playing());
  struct After {
    std::uint16_t divisor;
    bool playing;
    bool may_return;  // at most one note waits and the entry sounding has one tick left
  };
  const After ticks[] = {
      {100, true, false}, {100, true, false}, {100, true, true},  // the first note, 3 ticks
      {0, true, false},   {0, true, true},                        // its gap, 2 ticks
      {200, true, true},                                          // the last note, 1 tick
      {0, false, true},                                           // the queue ran empty
      {0, false, true},
  };
  for (std::size_t i = 0; i < std::size(ticks); ++i) {
    player.tick();
    EXPECT_EQ(player.divisor(), ticks[i].divisor) << "tick " << i + 1;
    EXPECT_EQ(player.playing(), ticks[i].playing) << "tick " << i + 1;
    EXPECT_EQ(player.foreground_may_return(), ticks[i].may_return) << "tick " << i + 1;
  }
}

TEST(MusicPlayer, StopSilencesTheToneAtOnce) {
  MusicPlayer player;
  player.enqueue({Kind::Note, 100, 1139});
  player.start();
  player.tick();
  ASSERT_EQ(player.divisor(), 1139);
  player.stop();
  EXPECT_EQ(player.divisor(), 0);
  EXPECT_FALSE(player.playing());
  player.tick();
  EXPECT_EQ(player.divisor(), 0);
}

// The virtual machine, holding on to the music player it drains, and noting how the player
// stood the first time the program had to wait.
class MusicMachine : public VirtualMachine {
 public:
  MusicMachine() : VirtualMachine(testing::test_settings()) {}

  void attach_music(MusicPlayer& player) override {
    m_player = &player;
    VirtualMachine::attach_music(player);
  }
  Woken wait(const std::function<bool()>& done, WakeOn wake) override {
    if (!first_wait && m_player != nullptr) {
      first_wait = FirstWait{now(), m_player->playing(), m_player->full(), tone_changes().size()};
    }
    return VirtualMachine::wait(done, wake);
  }

  struct FirstWait {
    std::int64_t at;
    bool playing;
    bool full;
    std::size_t tone_changes;
  };
  std::optional<FirstWait> first_wait;

 private:
  MusicPlayer* m_player = nullptr;
};

// A note as the tone output sounded it, in timer counts.
struct Sounded {
  std::int64_t onset;
  std::int64_t end;
  std::uint16_t divisor;
};

std::vector<Sounded> sounded(const std::vector<ToneChange>& changes) {
  std::vector<Sounded> notes;
  for (std::size_t i = 0; i + 1 < changes.size(); ++i) {
    if (changes[i].divisor != 0)
      notes.push_back({changes[i].at, changes[i + 1].at, changes[i].divisor});
  }
  return notes;
}

struct Played {
  int exit_code;
  std::vector<std::int64_t> returns;  // when each play call returned
  std::int64_t start;                 // when the first play call began
  std::vector<Sounded> notes;
  std::vector<ToneChange> changes;
  std::optional<MusicMachine::FirstWait> first_wait;
  std::int64_t end;
};

// Plays the strings one after the other, after `delay` frames, then pauses 3 s if asked to
// (else the program ends at once).
Played play(const std::vector<std::string>& strings, std::int64_t delay = 0, bool pause = false) {
  MusicMachine machine;
  Played played{};
  Runtime runtime(machine);
  played.exit_code = runtime.run([&](Runtime& rt) {
    // Some frames first, so that the tune starts between music ticks.
    for (std::int64_t i = 0; i < delay; ++i) rt.page_copy(0, 0);
    played.start = machine.now();
    for (const std::string& text : strings) {
      rt.play(text);
      played.returns.push_back(machine.now());
    }
    if (pause) rt.pause(3);
  });
  played.changes = machine.tone_changes();
  played.notes = sounded(played.changes);
  played.first_wait = machine.first_wait;
  played.end = machine.now();
  return played;
}

TEST(PlayStatement, StartsTheSoundOnceTheStringIsQueuedOrTheQueueIsFull) {
  // The first phrase's 52 entries do not fit: the sound starts when 38 are queued, 19 notes
  // and their gaps, and the call waits for room.
  const Played tune = play({kFirstPhrase}, 7);
  ASSERT_TRUE(tune.first_wait);
  EXPECT_TRUE(tune.first_wait->playing);
  EXPECT_TRUE(tune.first_wait->full);
  EXPECT_EQ(tune.first_wait->tone_changes, 0u);
  // A short string is queued whole, then it sounds.
  const Played short_string = play({"T200L8CDE"}, 7);
  ASSERT_TRUE(short_string.first_wait);
  EXPECT_TRUE(short_string.first_wait->playing);
  EXPECT_FALSE(short_string.first_wait->full);
  // Either way the first note begins at the next music tick.
  for (const Played& played : {tune, short_string}) {
    ASSERT_FALSE(played.notes.empty());
    EXPECT_EQ(played.notes.front().onset, (played.start / kTick + 1) * kTick);
  }
}

TEST(PlayStatement, SoundsTheTuneNoteAfterNoteOnTheMusicTick) {
  const Played tune = play({kFirstPhrase, kSecondPhrase}, 0, true);
  ASSERT_EQ(tune.notes.size(), 52u);
  std::vector<MusicEntry> entries = parse_music_string(kFirstPhrase, {}).entries;
  const std::vector<MusicEntry> second = parse_music_string(kSecondPhrase, {}).entries;
  entries.insert(entries.end(), second.begin(), second.end());
  for (std::size_t i = 0; i < tune.notes.size(); ++i) {
    const MusicEntry& sound = entries[2 * i];
    const MusicEntry& rest = entries[2 * i + 1];
    EXPECT_EQ(tune.notes[i].divisor, sound.divisor) << i;
    EXPECT_EQ(tune.notes[i].end - tune.notes[i].onset, sound.ticks * kTick) << i;
    // The next note follows its gap to the tick, across the two phrases too.
    if (i + 1 < tune.notes.size()) {
      EXPECT_EQ(tune.notes[i + 1].onset - tune.notes[i].end, rest.ticks * kTick) << i;
    }
  }
  // Back to back, 2 x 2834 ticks from the first onset to the end of the last gap: 9.73 s.
  const std::int64_t last_gap = entries.back().ticks * kTick;
  EXPECT_EQ(tune.changes.back().at + last_gap - tune.notes.front().onset, 2 * 2834 * kTick);
  EXPECT_EQ(tune.changes.back().divisor, 0);
}

TEST(PlayStatement, ReturnsWhenOnlyTheLastNoteIsLeftSoItSoundsAfterTheCall) {
  const Played tune = play({kFirstPhrase, kSecondPhrase}, 0, true);
  ASSERT_EQ(tune.notes.size(), 52u);
  ASSERT_EQ(tune.returns.size(), 2u);
  for (int phrase = 0; phrase < 2; ++phrase) {
    const std::int64_t returned = tune.returns[phrase];
    const Sounded& before_last = tune.notes[26 * phrase + 24];
    const Sounded& last = tune.notes[26 * phrase + 25];
    // The call returns in the last tick of the note before the last one...
    EXPECT_GE(returned, before_last.end - kTick) << phrase;
    EXPECT_LE(returned, before_last.end) << phrase;
    // ...so the phrase's last note sounds once the call has returned, and the program goes on
    // while it sounds.
    EXPECT_GT(last.onset, returned) << phrase;
  }
  // What follows the first call, the second, continues the tune without a gap (see above);
  // after the second only the tune's last note sounds.
  EXPECT_LT(tune.notes[50].onset, tune.returns[1]);
  EXPECT_GT(tune.notes[51].end, tune.returns[1]);
}

TEST(PlayStatement, ARejectedStringQueuesNothing) {
  const Played rejected = play({"T200L8CDEFX"});
  EXPECT_EQ(rejected.exit_code, 1);
  EXPECT_TRUE(rejected.changes.empty());
  const Played after_one = play({"T255L64C", "CDEX"});
  EXPECT_EQ(after_one.exit_code, 1);
  EXPECT_EQ(after_one.notes.size(), 1u);
}

TEST(PlayStatement, TheEndOfTheProgramSilencesTheToneAtOnce) {
  // The program ends right after the first phrase's call returns, its last note not yet sounded.
  const Played cut = play({kFirstPhrase});
  EXPECT_EQ(cut.exit_code, 0);
  ASSERT_FALSE(cut.changes.empty());
  EXPECT_EQ(cut.changes.back().divisor, 0);
  EXPECT_LE(cut.changes.back().at, cut.end);
  EXPECT_EQ(cut.notes.size(), 25u);
}

}  // namespace
}  // namespace kelmori

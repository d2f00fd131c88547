// SPDX-License-Identifier: MIT
// The machine on real time between the program's thread and the host's: keys, pictures,
// frame slots, closing and the music ticks.
#include "host/session/real_time_machine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

#include "host/native_session/thread_sleep.h"
#include "host/sound/tone_feed.h"
#include "runtime/music_player.h"
#include "runtime/program_end.h"
#include "runtime/timing.h"

namespace kelmori {
namespace {

RealTimeMachine::Settings on(Pacing::Kind pacing) {
  return {.pacing = {.kind = pacing}};
}

FrameView picture(const std::vector<std::uint8_t>& page) {
  return {
      .width = 320, .height = 200, .pixels = page.data(), .mode = 7, .aspect_x = 5, .aspect_y = 6};
}

// How long a test waits for the other thread before it gives up: long enough for any machine,
// however loaded; it only keeps a fault from hanging the suite.
constexpr auto kHang = std::chrono::seconds(30);

// Yields until `done` holds; false if it still does not after `limit`.
template <typename Done>
bool holds_soon(Done done, std::chrono::seconds limit = kHang) {
  const auto give_up = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= give_up) return false;
    std::this_thread::yield();
  }
  return true;
}

// The program's side of the machine on a thread of its own. One still blocked in the machine
// when the test is done with it is woken by closing the machine (its calls then end the
// program), so that a fault fails the test instead of hanging it; one that even that does not
// wake ends the test process with a message.
class ProgramSide {
 public:
  ProgramSide(RealTimeMachine& machine, std::function<void()> body) : m_machine(machine) {
    m_thread = std::thread([this, body = std::move(body)] {
      try {
        body();
      } catch (const ProgramEnd&) {
        m_woken_by_close = true;
      }
      m_returned = true;
    });
  }
  ~ProgramSide() {
    if (m_thread.joinable()) returns_soon();
  }
  bool returned() const { return m_returned; }
  // Waits up to `limit` for the body to return by itself: false if it does not (the machine is
  // closed then) or if it ended by the machine's closing.
  bool returns_soon(std::chrono::seconds limit = kHang) {
    const bool soon = holds_soon([&] { return returned(); }, limit);
    if (!soon) {
      m_machine.close();
      if (!holds_soon([&] { return returned(); })) {
        std::fprintf(stderr, "the program's thread is still blocked after closing the machine\n");
        std::abort();
      }
    }
    m_thread.join();
    return soon && !m_woken_by_close;
  }

 private:
  RealTimeMachine& m_machine;
  std::thread m_thread;
  std::atomic<bool> m_returned{false};
  std::atomic<bool> m_woken_by_close{false};
};

// Presses `key` until the wait on the program's thread has returned: the wait only counts keys
// that go down after it began.
Woken press_until_woken(RealTimeMachine& machine, WakeOn wake, const KeyAction& key) {
  Woken woken = Woken::Done;
  ProgramSide program(machine, [&] { woken = machine.wait([] { return false; }, wake); });
  const bool woke = holds_soon([&] {
    machine.key_down(key);
    return program.returned();
  });
  EXPECT_TRUE(woke) << "the wait did not end though the key went down again and again for "
                    << kHang.count() << " s";
  EXPECT_TRUE(program.returns_soon(woke ? kHang : std::chrono::seconds(0)));
  return woken;
}

TEST(RealTimeMachine, KeysAndControlsEndWaitsAndKeysStayInTheBuffer) {
  ThreadSleep sleep;
  RealTimeMachine machine(on(Pacing::Kind::Unthrottled), sleep);
  EXPECT_EQ(press_until_woken(machine, WakeOn::DoneOrKey,
                              {.kind = KeyAction::Kind::KeyDown, .code = 'x'}),
            Woken::Key);
  EXPECT_EQ(machine.read_key(), 'x');
  machine.flush_keys();
  EXPECT_EQ(machine.read_key(), std::nullopt);

  // A shift key ends a wait and leaves nothing behind; the window's own key does nothing here.
  machine.key_down({.kind = KeyAction::Kind::ToggleFullscreen});
  EXPECT_EQ(press_until_woken(machine, WakeOn::Key, {.kind = KeyAction::Kind::KeyDown, .code = -1}),
            Woken::Key);
  EXPECT_EQ(machine.read_key(), std::nullopt);

  // A control request ends any wait and is taken once; a break outranks a pause.
  machine.key_down({.kind = KeyAction::Kind::Control, .control = Control::Break});
  machine.key_down({.kind = KeyAction::Kind::Control, .control = Control::Pause});
  EXPECT_EQ(machine.wait([] { return false; }, WakeOn::Done), Woken::Control);
  EXPECT_EQ(machine.take_control(), Control::Break);
  EXPECT_EQ(machine.take_control(), Control::None);
}

TEST(RealTimeMachine, HandsTheNewestPictureToTheWindowOnce) {
  ThreadSleep sleep;
  RealTimeMachine machine(on(Pacing::Kind::Unthrottled), sleep);
  std::vector<std::uint8_t> page(320 * 200, 4);
  machine.show(picture(page), true);
  page.assign(page.size(), 9);  // the program draws on; the window still gets what was shown
  std::vector<std::uint8_t> pixels;
  FrameView view;
  ASSERT_TRUE(machine.take_frame(pixels, view));
  EXPECT_EQ(view.width, 320);
  EXPECT_EQ(view.mode, 7);
  EXPECT_EQ(view.aspect_y, 6);
  EXPECT_EQ(view.pixels[0], 4);
  EXPECT_FALSE(machine.take_frame(pixels, view));
}

TEST(RealTimeMachine, APageCopyWaitsUntilTheWindowTakesIt) {
  ThreadSleep sleep;
  RealTimeMachine machine(on(Pacing::Kind::Refresh), sleep);
  machine.set_refresh_rate(1);  // the fallback would let it go after two seconds
  std::vector<std::uint8_t> page(320 * 200, 3);
  ProgramSide program(machine, [&] { machine.show(picture(page), true); });
  std::vector<std::uint8_t> pixels;
  FrameView view;
  ASSERT_TRUE(holds_soon([&] { return machine.take_frame(pixels, view); }))
      << "the window never got the page copy's picture";
  EXPECT_TRUE(program.returns_soon()) << "the page copy went on waiting once the window took it";
  EXPECT_EQ(view.pixels[0], 3);
}

TEST(RealTimeMachine, AClosedWindowEndsTheProgramAtItsNextCall) {
  ThreadSleep sleep;
  RealTimeMachine machine(on(Pacing::Kind::Refresh), sleep);
  machine.set_refresh_rate(1);
  const auto host_closed = [](const ProgramEnd& end) {
    return end.reason() == ProgramEnd::Reason::HostClosed && end.exit_code() == 0;
  };
  // A program asleep in a wait or a page copy is woken.
  ProgramSide waiting(machine, [&] {
    try {
      machine.wait([] { return false; }, WakeOn::Key);
      ADD_FAILURE() << "the wait returned";
    } catch (const ProgramEnd& end) {
      EXPECT_TRUE(host_closed(end));
    }
  });
  machine.close();
  EXPECT_TRUE(waiting.returns_soon()) << "the closed machine did not wake the wait";
  std::vector<std::uint8_t> page(320 * 200);
  for (const auto& call : std::vector<std::function<void()>>{
           [&] { machine.take_control(); },
           [&] { machine.show(picture(page), true); },
           [&] { machine.wait([] { return true; }, WakeOn::Done); },
       }) {
    try {
      call();
      ADD_FAILURE() << "the call returned";
    } catch (const ProgramEnd& end) {
      EXPECT_TRUE(host_closed(end));
    }
  }
}

TEST(RealTimeMachine, MusicTicksDrainThePlayerAndLeadTheClock) {
  ThreadSleep sleep;
  RealTimeMachine machine(on(Pacing::Kind::Unthrottled), sleep);
  MusicPlayer player;
  machine.attach_music(player);
  ASSERT_TRUE(player.enqueue({MusicEntry::Kind::Note, 3, 1000}));
  player.start();
  MusicDrive& drive = machine.music_drive();
  EXPECT_EQ(drive.tick(0).divisor, 1000);
  const std::int64_t at_first = machine.clock().counts();
  EXPECT_TRUE(drive.tick(1).playing);
  EXPECT_TRUE(drive.tick(2).playing);
  const MusicDrive::Tick last = drive.tick(3);
  EXPECT_FALSE(last.playing);
  EXPECT_EQ(last.divisor, 0);
  EXPECT_GE(machine.clock().counts(), at_first + 3 * kCountsPerMusicTick);
  machine.detach_music();
  EXPECT_FALSE(drive.tick(4).playing);
}

TEST(RealTimeMachine, AConditionThatHoldsForOneTickOfABurstEndsTheWait) {
  // The sound makes its ticks a device buffer at a time, faster than the program's thread
  // looks; the foreground play's condition holds on a note's last tick only.
  ThreadSleep sleep;
  RealTimeMachine machine(on(Pacing::Kind::Unthrottled), sleep);
  MusicPlayer player;
  machine.attach_music(player);
  ASSERT_TRUE(player.enqueue({MusicEntry::Kind::Note, 3, 1000}));
  ASSERT_TRUE(player.enqueue({MusicEntry::Kind::Gap, 10, 0}));
  player.start();
  std::atomic<bool> looked{false};
  Woken woken = Woken::Key;
  ProgramSide program(machine, [&] {
    woken = machine.wait(
        [&] {
          looked = true;
          return player.foreground_may_return();
        },
        WakeOn::Done);
  });
  ASSERT_TRUE(holds_soon([&] { return looked.load(); }))
      << "the wait never looked at its condition";
  MusicDrive& drive = machine.music_drive();
  for (int tick = 0; tick < 4; ++tick) drive.tick(tick);  // the note's three ticks, the gap's first
  EXPECT_FALSE(player.foreground_may_return());
  // Had the wait missed it, only the break key would end it now.
  machine.key_down({.kind = KeyAction::Kind::Control, .control = Control::Break});
  EXPECT_TRUE(program.returns_soon());
  EXPECT_EQ(woken, Woken::Done);
  machine.detach_music();
}

TEST(RealTimeMachine, APreviewOfTheToneIsWhatTheFeedMakesNextAndChangesNothing) {
  // A page hands its sound output a preview well ahead, and makes the samples themselves, with
  // their ticks, only as they come due.
  ThreadSleep sleep;
  RealTimeMachine machine(on(Pacing::Kind::Unthrottled), sleep);
  MusicPlayer player;
  machine.attach_music(player);
  ASSERT_TRUE(player.enqueue({MusicEntry::Kind::Note, 30, 1000}));
  ASSERT_TRUE(player.enqueue({MusicEntry::Kind::Gap, 20, 0}));
  ASSERT_TRUE(player.enqueue({MusicEntry::Kind::Note, 40, 2000}));
  player.start();
  ToneFeed feed({}, machine.music_drive());
  std::vector<std::int16_t> made(1000);
  feed.fill(made.data(), 1000);  // into the first note
  // Each step: what the program does first, how far the preview looks past the samples
  // made, whether it goes on from where the last one ended (or starts again at the next sample
  // to be made), where it ends (kUntil: as far as it looks; kEarly: before that; kAtOnce: at
  // the next tick, 82.4 samples apart), and how many samples are made after it. The queue runs
  // empty at tick 90, or 120 with the note queued behind: nothing is known past that.
  constexpr std::int64_t kUntil = -1;
  constexpr std::int64_t kEarly = -2;
  constexpr std::int64_t kAtOnce = -3;
  const std::int64_t queue_end = sample_at(120 * kCountsPerMusicTick, 48000);
  struct Step {
    const char* what;
    std::function<void()> program;
    std::int64_t ahead;
    bool goes_on;
    std::int64_t ends;
    std::int64_t fill;
  };
  const Step steps[] = {
      {"the first", [] {}, 3000, false, kUntil, 1000},
      {"nothing changed", [] {}, 4000, true, kUntil, 1000},
      {"a note queued behind the others",
       [&] {
         player.enqueue({MusicEntry::Kind::Note, 30, 1500});
       },
       9000, true, queue_end, 2000},
      {"past the queue's end", [] {}, 12000, true, queue_end, 8000},
      {"made past the last preview, no music", [] {}, 1000, false, kAtOnce, 500},
      {"a note queued and started",
       [&] {
         player.enqueue({MusicEntry::Kind::Note, 5, 800});
         player.start();
       },
       2000, false, kEarly, 1000},
      {"stopped", [&] { player.stop(); }, 2000, false, kAtOnce, 1000},
  };
  std::vector<std::int16_t> previewed;  // what the previews said, sample by sample
  std::int64_t last_end = 0;
  for (const Step& step : steps) {
    const bool was_playing = player.playing();
    step.program();
    const std::int64_t counts = machine.clock().counts();
    const std::int64_t samples = feed.samples();
    const std::uint16_t divisor = player.divisor();
    std::vector<std::int16_t> preview;
    const std::int64_t until = samples + step.ahead;
    const std::int64_t first = feed.preview(preview, until);
    EXPECT_EQ(first, step.goes_on ? last_end : samples) << step.what;
    const std::int64_t end = first + static_cast<std::int64_t>(preview.size());
    if (step.ends == kUntil) {
      EXPECT_EQ(end, until) << step.what;
    } else if (step.ends == kAtOnce) {
      EXPECT_LE(end - first, 83) << step.what;
    } else if (step.ends == kEarly) {
      EXPECT_GT(end, first) << step.what;
      EXPECT_LT(end, until) << step.what;
    } else {
      EXPECT_EQ(end, step.ends) << step.what;
    }
    // While music plays the clock follows its ticks: the preview's are none of them.
    if (was_playing && player.playing()) {
      EXPECT_EQ(machine.clock().counts(), counts) << step.what;
    }
    EXPECT_EQ(player.divisor(), divisor) << step.what;
    EXPECT_EQ(feed.samples(), samples) << step.what;
    previewed.resize(static_cast<std::size_t>(first));
    previewed.insert(previewed.end(), preview.begin(), preview.end());
    last_end = end;
    std::vector<std::int16_t> next(static_cast<std::size_t>(step.fill));
    feed.fill(next.data(), step.fill);
    const std::int64_t told = std::clamp(end, samples, samples + step.fill);
    EXPECT_TRUE(
        std::equal(next.begin(), next.begin() + (told - samples), previewed.begin() + samples))
        << step.what;
  }
  EXPECT_FALSE(player.playing());
  // Without a player nothing is known past the next tick: the program may attach one.
  machine.detach_music();
  std::vector<std::int16_t> preview;
  EXPECT_EQ(feed.preview(preview, feed.samples() + 800), feed.samples());
  EXPECT_LE(preview.size(), 83u);
}

// A steady clock of the test's own that a sleep moves on to its end at once, and the moment of
// every page copy on it.
class StepSleep : public ProgramSleep {
 public:
  TimePoint now{};
  std::vector<TimePoint> copies;
  void sleep(std::unique_lock<std::mutex>&, std::optional<TimePoint> until) override {
    if (until && *until > now) now = *until;
  }
  void wake() override {}
  void page_copied(std::unique_lock<std::mutex>&, std::int64_t, bool) override {
    copies.push_back(now);
  }
};

TEST(RealTimeMachine, FixedPacingKeepsCopiesASlotApartAndFillsEverySlot) {
  StepSleep sleep;
  RealTimeMachine machine(
      {.pacing = {.kind = Pacing::Kind::Fixed, .fps = 30}, .steady_now = [&] { return sleep.now; }},
      sleep);
  std::vector<std::uint8_t> page(320 * 200);
  // Frames that take 1 to 31 ms to draw: a slow one ends late in its slot, and the quick one
  // after it is ready at the next slot's start.
  for (int frame = 0; frame < 30 * 20; ++frame) {
    sleep.now += std::chrono::milliseconds(frame % 3 == 0 ? 31 : 1);
    machine.show(picture(page), true);
  }
  const auto slot = std::chrono::nanoseconds(1'000'000'000 / 30);
  for (std::size_t i = 1; i < sleep.copies.size(); ++i) {
    ASSERT_GE(sleep.copies[i] - sleep.copies[i - 1], slot) << "copies " << i - 1 << " and " << i;
  }
  // Every slot has its copy: 20 s of them.
  const auto span = sleep.copies.back() - sleep.copies.front();
  EXPECT_LT(span, std::chrono::seconds(20));
  EXPECT_GE(span, std::chrono::seconds(20) - 2 * slot);
}

}  // namespace
}  // namespace kelmori

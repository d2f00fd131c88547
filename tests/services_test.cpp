// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cmath>

#include "demo_run.h"
#include "runtime/clock.h"
#include "runtime/numeric.h"
#include "runtime/random_generator.h"
#include "screen_text.h"

namespace kelmori {
namespace {

using testing::counts;
using testing::test_settings;

// Checks the runtime's services: random numbers, rounding, the clock, pauses, the break and pause
// keys and error messages. The first tests call functions directly; the later ones run small
// programs through a Runtime on a virtual machine, with keys scripted by time in its settings, and
// then compare machine time, exit code or screen text. Many of them share the run helper, which
// watches the pictures as they are shown and keeps the text of the last but one.
TEST(RandomGenerator, FollowsItsSequenceFrom327680) {
  RandomGenerator random;
  const std::uint32_t states[] = {1547971, 5541498, 7297877, 1712324, 14175351};
  const float values[] = {0.09226626f, 0.3302990f, 0.4349874f, 0.1020625f, 0.8449168f};
  for (int i = 0; i < 5; ++i) {
    const float value = random.next();
    EXPECT_EQ(random.state(), states[i]);
    // The expected states are below 16777216, which is 2 to the 24th, so a single holds each one
    // exactly and the division only changes the exponent. That is why this comparison can be
    // exact, while the rounded decimals below need a tolerance.
    EXPECT_EQ(value, static_cast<float>(states[i]) / 16777216.0f);
    EXPECT_NEAR(value, values[i], 1e-7);
  }
}

TEST(Numeric, RoundsToNearestWithTiesToEvenAndFloorsDownward) {
  const std::pair<long double, int> rounding[] = {
      {0.5L, 0},  {1.5L, 2},    {2.5L, 2},           {3.5L, 4},        {-2.5L, -2},
      {-0.5L, 0}, {2.4999L, 2}, {-32768.0L, -32768}, {32767.4L, 32767}};
  for (const auto& [value, expected] : rounding) {
    EXPECT_EQ(round_to_int16(value), expected) << static_cast<double>(value);
  }
  // 32767.5 is a tie whose even neighbour is 32768, one past the range, so it must throw although
  // 32767.4 still rounds to 32767.
  for (const long double beyond :
       {32767.5L, -32769.0L, 1e19L, -1e30L, HUGE_VALL, -HUGE_VALL, static_cast<long double>(NAN)}) {
    EXPECT_THROW(round_to_int16(beyond), RuntimeError) << static_cast<double>(beyond);
  }
  // Singles, which the display statements take, round the same way by their own path.
  for (const auto& [value, expected] : rounding) {
    EXPECT_EQ(round_to_int16(static_cast<float>(value)), expected) << static_cast<double>(value);
  }
  // A tie between -32769 and -32768: the even one is in range, so this does not throw.
  EXPECT_EQ(round_to_int16(-32768.5f), -32768);
  for (const float beyond : {32767.5f, -32769.0f, 3e9f, -3e9f, INFINITY, -INFINITY, NAN}) {
    EXPECT_THROW(round_to_int16(beyond), RuntimeError) << beyond;
  }
  EXPECT_EQ(floor_value(-0.5L), -1.0L);
  EXPECT_EQ(floor_value(9.99L), 9.0L);
}

TEST(Clock, ReadsHundredthsOfTheTickCountAndGoesBackToZeroAtMidnight) {
  EXPECT_EQ(clock_seconds(0), 0.0f);
  // At about 18.2 ticks a second, 18 ticks are about 0.99 s and 19 ticks about 1.04 s.
  EXPECT_LT(clock_seconds(18), 1.0f);  // just after midnight: below 1
  EXPECT_GE(clock_seconds(19), 1.0f);
  EXPECT_NEAR(clock_seconds(system_ticks_at(12 * 3600)), 43200.0f, 0.06);  // the first tick
  EXPECT_EQ(clock_seconds(kSystemTicksPerDay), 0.0f);
  EXPECT_GT(clock_seconds(kSystemTicksPerDay - 1), 86399.8f);
  // About 18.2 different readings a second.
  int changes = 0;
  // A tick is about 0.055 s, more than five hundredths, so each tick must give a new reading even
  // in steps of 0.01; 182 ticks make about 10 s.
  for (std::int64_t tick = 1000; tick < 1000 + 182; ++tick) {
    changes += clock_seconds(tick) != clock_seconds(tick - 1);
  }
  EXPECT_EQ(changes, 182);
  EXPECT_NEAR(clock_seconds(1000 + 182) - clock_seconds(1000), 10.0, 0.06);
}

TEST(Pause, WaitsEighteenPointTwoTicksASecondToTheNearestTick) {
  // 3 seconds are 54.6 ticks and round to 55; 131071 seconds add 0.2 * 131071 = 26214.2, rounded
  // to 26214. Zero ticks, as for 0 and -1, does not mean no wait: a later test shows that a pause
  // of 0 or -5 seconds lasts until a key.
  const std::pair<std::int32_t, std::int64_t> cases[] = {
      {1, 18}, {2, 36}, {3, 55},    {5, 91}, {10, 182}, {131071, 18 * 131071 + 26214},
      {0, 0},  {-1, 0}, {131072, 0}};
  for (const auto& [seconds, ticks] : cases) EXPECT_EQ(pause_ticks(seconds), ticks) << seconds;
}

// Runs a small program on virtual time and returns the machine's time when it ended.
struct Ran {
  int exit_code;
  std::int64_t end;
  std::vector<std::string> last_text;  // the text on view before the final text mode
};

Ran run(const std::function<void(Runtime&)>& program, VirtualMachine::Settings settings) {
  // Declared before the machine because its callback holds references to both, so they must
  // outlive it.
  std::vector<std::string> before_last, last;
  testing::WatchedMachine machine(std::move(settings),
                                  [&](std::int64_t, const FrameView& view, bool) {
                                    // Each picture moves the previous text back one place, so
                                    // after the run before_last is the text one picture before the
                                    // final one. It stays empty if fewer than two pictures were
                                    // shown.
                                    before_last = std::move(last);
                                    last = testing::screen_text(view);
                                  });
  Runtime runtime(machine);
  const int code = runtime.run(program);
  return {code, machine.now(), before_last};
}

TEST(Pause, LastsItsTicksCountingFromTheNextTick) {
  std::int64_t started = 0;
  std::int64_t ended = 0;
  run(
      [&](Runtime& rt) {
        started = rt.machine().system_ticks();
        rt.pause(2);
        ended = rt.machine().system_ticks();
      },
      test_settings());
  EXPECT_EQ(ended - started, 36);

  // Started in the middle of a tick: between 35 and 36 ticks.
  VirtualMachine machine(test_settings());
  Runtime runtime(machine);
  std::int64_t from = 0;
  runtime.run([&](Runtime& rt) {
    rt.select_screen_mode(7, 0, 1, 0);
    rt.page_copy(1, 0);  // one frame: 1/60 s, into the first tick
    from = machine.now();
    rt.pause(3);
  });
  // 3 seconds make 55 ticks. The frame before took 1/60 s, about 0.3 of a tick, so about 54.7
  // ticks are left to wait.
  const double waited = static_cast<double>(machine.now() - from) / kCountsPerSystemTick;
  EXPECT_GT(waited, 54);
  EXPECT_LE(waited, 55);
}

TEST(Pause, AKeyEndsItAtOnceAndStaysInTheKeyboardBuffer) {
  VirtualMachine::Settings settings = test_settings();
  settings.keys = {{counts(0.5), ScriptedKey::Kind::Character, 'q'}};
  VirtualMachine machine(settings);
  Runtime runtime(machine);
  std::optional<int> key;
  std::int64_t ended = 0;
  runtime.run([&](Runtime& rt) {
    rt.pause(2);
    ended = machine.now();
    key = rt.machine().read_key();
  });
  // The pause ends at the key's own moment, not at a tick: 0.5 s is about 9.1 ticks.
  EXPECT_EQ(ended, counts(0.5));
  EXPECT_EQ(key, 'q');
}

TEST(Pause, OfZeroSecondsLastsUntilAKey) {
  VirtualMachine::Settings settings = test_settings();
  settings.keys = {{counts(7.25), ScriptedKey::Kind::Character, ' '}};
  const Ran keyed = run([](Runtime& rt) { rt.pause(0); }, settings);
  EXPECT_EQ(keyed.end, counts(7.25));
  // With nobody to press a key, the virtual machine answers after a second.
  const Ran unanswered = run([](Runtime& rt) { rt.pause(-5); }, test_settings());
  // kTimerHz counts are one second of machine time.
  EXPECT_EQ(unanswered.end, kTimerHz);
}

TEST(BreakCheck, TheBreakKeyShowsTheMessageWaitsForAKeyAndEndsWithZero) {
  VirtualMachine::Settings settings = test_settings();
  settings.keys = {{counts(2), ScriptedKey::Kind::Break}};
  int frames_after_break = 0;
  const Ran ran = run(
      [&](Runtime& rt) {
        rt.select_screen_mode(7, 0, 1, 0);
        // The loop has no exit of its own: the break key has to end the program from within a
        // runtime call, or the test would never return.
        for (;;) {
          rt.filled_box(0, 0, 320, 200, 1);
          rt.page_copy(1, 0);
          // 38 ticks are about 2.09 s, just after the key at 2 s, so a frame counted here means
          // that the program ran on past the break.
          if (rt.machine().system_ticks() > 2 * 19) ++frames_after_break;
        }
      },
      settings);
  EXPECT_EQ(ran.exit_code, 0);
  EXPECT_EQ(frames_after_break, 0);
  // An ASSERT, because the next lines index the first two rows.
  ASSERT_GE(ran.last_text.size(), 2u);
  EXPECT_EQ(ran.last_text[0], "*Break*");
  EXPECT_EQ(ran.last_text[1], "Hit any key to return to system");
  EXPECT_EQ(ran.end, counts(2) + kTimerHz);  // the prompt answered a second later
}

TEST(BreakCheck, ThePauseKeySuspendsUntilAnotherKeyWhichIsTaken) {
  VirtualMachine::Settings settings = test_settings();
  settings.keys = {{counts(1), ScriptedKey::Kind::Pause},
                   {counts(4), ScriptedKey::Kind::Character, 'x'}};
  std::int64_t resumed = 0;
  std::optional<int> left_over;
  const Ran ran = run(
      [&](Runtime& rt) {
        rt.select_screen_mode(7, 0, 1, 0);
        while (rt.machine().system_ticks() < 30) rt.page_copy(1, 0);
        resumed = rt.machine().system_ticks();
        left_over = rt.machine().read_key();
      },
      settings);
  EXPECT_EQ(ran.exit_code, 0);
  // The loop alone would end at tick 30, about 1.65 s. Reaching 72 ticks, just under the 4 s of
  // the second key, shows that the program stood still from the first key to the second.
  EXPECT_GE(resumed, 4 * 18);
  EXPECT_EQ(left_over, std::nullopt);
}

TEST(RuntimeErrors, AreShownOnThePageOnViewAndEndWithANonZeroCode) {
  const std::pair<std::function<void(Runtime&)>, std::string> cases[] = {
      {[](Runtime& rt) { rt.select_screen_mode(7, 0, 8, 0); }, "Illegal function call"},
      {[](Runtime& rt) { rt.select_screen_mode(3); }, "Illegal function call"},
      {[](Runtime& rt) {
         rt.select_screen_mode(12);
         rt.print_line("before");
         rt.play("T200 X");
       },
       "Illegal function call"},
  };
  for (const auto& [program, message] : cases) {
    const Ran ran = run(program, test_settings());
    EXPECT_EQ(ran.exit_code, 1);
    ASSERT_GE(ran.last_text.size(), 2u);
    // The message is searched for instead of expected on a fixed row, since the third program
    // prints a line before it fails.
    const auto at = std::find(ran.last_text.begin(), ran.last_text.end(), message);
    ASSERT_NE(at, ran.last_text.end()) << message;
    EXPECT_EQ(*(at + 1), "Hit any key to return to system");
  }
}

}  // namespace
}  // namespace kelmori

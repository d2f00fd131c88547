// SPDX-License-Identifier: MIT
// The native hosts' held clock: while the process is stopped the demo's time stands still,
// and the program's sleeps, timed on that clock, neither spin nor oversleep afterwards.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <signal.h>

#include "host/native_session/holdable_clock.h"
#include "host/native_session/thread_sleep.h"
#include "host/session/real_time_machine.h"
#include "runtime/timing.h"
#include "terminal_pane.h"
#include "window_harness.h"

namespace kelmori {
namespace {

using namespace std::chrono;
using TimePoint = steady_clock::time_point;

TEST(HoldableClock, StandsStillWhileHeldAndGoesOnFromThereOnceReleased) {
  TimePoint source{seconds(100)};
  HoldableClock clock([&] { return source; });
  const TimePoint start = clock.now();
  source += seconds(2);
  EXPECT_EQ(clock.now() - start, seconds(2));
  clock.hold();
  clock.hold();  // held once, however often asked
  EXPECT_TRUE(clock.held());
  source += hours(3);
  EXPECT_EQ(clock.now() - start, seconds(2));
  clock.release();
  clock.release();
  EXPECT_FALSE(clock.held());
  EXPECT_EQ(clock.now() - start, seconds(2));
  source += milliseconds(500);
  EXPECT_EQ(clock.now() - start, milliseconds(2500));
  // A second hold adds to the first.
  clock.hold();
  source += seconds(7);
  clock.release();
  source += seconds(1);
  EXPECT_EQ(clock.now() - start, milliseconds(3500));
}

// Counts the program's sleeps: a sleep timed on the held clock but kept on the steady one
// would end at once, again and again.
class CountedSleep : public ThreadSleep {
 public:
  using ThreadSleep::ThreadSleep;
  void sleep(std::unique_lock<std::mutex>& lock, std::optional<TimePoint> until) override {
    ++count;
    ThreadSleep::sleep(lock, until);
  }
  std::atomic<int> count{0};
};

TEST(HoldableClock, TheMachinesTicksStandStillWhileHeld) {
  TimePoint source{seconds(100)};
  HoldableClock clock([&] { return source; });
  ThreadSleep sleep([&] { return clock.now(); });
  RealTimeMachine machine(
      {.pacing = {.kind = Pacing::Kind::Unthrottled}, .steady_now = [&] { return clock.now(); }},
      sleep);
  source += seconds(1);
  const std::int64_t before = machine.system_ticks();
  EXPECT_EQ(before, 18);
  clock.hold();
  source += hours(1);
  EXPECT_EQ(machine.system_ticks(), before);
  clock.release();
  source += seconds(1);
  EXPECT_EQ(machine.system_ticks(), 36);
}

TEST(HoldableClock, WaitsOnAClockBehindTheSteadyOneSleepTheirTimeWithoutSpinning) {
  // The machine's clock an hour behind the steady clock, as after an hour stopped.
  CountedSleep sleep([] { return steady_clock::now() - hours(1); });
  RealTimeMachine machine({.pacing = {.kind = Pacing::Kind::Unthrottled},
                           .steady_now = [] { return steady_clock::now() - hours(1); }},
                          sleep);
  // Two system ticks, about 110 ms: a handful of sleeps, not one per turn of a loop.
  const std::int64_t from = machine.system_ticks();
  std::thread program(
      [&] { machine.wait([&] { return machine.system_ticks() >= from + 2; }, WakeOn::Done); });
  program.join();
  EXPECT_GE(machine.system_ticks(), from + 2);
  EXPECT_LT(sleep.count.load(), 20);
}

// The window run from a shell with job control: `kill -TSTP` stops it as a job, `fg` takes it
// on from where it stopped.
TEST(WindowStop, StopsAsAJobAndGoesOnAfterFg) {
  using testing::PaneScreen;
  testing::VirtualDisplay display;
  testing::TerminalPane pane(testing::TerminalPane::InAShell{},
                             "--mute --from 6.1 --window 640x480", 100, 40,
                             {{"DISPLAY", display.name()}});
  std::optional<unsigned long> window;
  // The title's sixth second, brown, and its seventh, light grey, seen in the picture's middle.
  const auto title_colour = [&]() -> std::optional<Rgb> {
    if (!window) window = display.find_window("Kelmori");
    if (!window) return std::nullopt;
    const std::optional<testing::Screenshot> shot = display.grab(*window);
    if (!shot || shot->width < 100) return std::nullopt;
    return shot->at(shot->width / 2, shot->height / 2);
  };
  const auto sixth_or_seventh = [&] {
    const std::optional<Rgb> colour = title_colour();
    return colour && (*colour == kPalette[6] || *colour == kPalette[7]);
  };
  ASSERT_TRUE(pane.wait_for([&](const PaneScreen&) { return sixth_or_seventh(); }))
      << pane.last_screen();
  const std::optional<int> pid = pane.program_pid();
  ASSERT_TRUE(pid);
  kill(*pid, SIGTSTP);
  ASSERT_TRUE(pane.wait_for([&](const PaneScreen&) { return pane.program_stopped(); }))
      << pane.last_screen();
  pane.type_line("fg");
  EXPECT_TRUE(pane.wait_for([&](const PaneScreen&) { return !pane.program_stopped(); }));
  EXPECT_TRUE(sixth_or_seventh());
  display.close(*window);
  EXPECT_EQ(pane.wait_for_exit(), 0) << pane.last_screen();
}

}  // namespace
}  // namespace kelmori

// The native hosts' held clock: while the process is stopped the demo's time stands still,
// and the program's sleeps, timed on that clock, neither spin nor oversleep afterwards.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "host/session/holdable_clock.h"
#include "host/session/real_time_machine.h"
#include "host/session/thread_sleep.h"
#include "runtime/timing.h"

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

}  // namespace
}  // namespace kelmori

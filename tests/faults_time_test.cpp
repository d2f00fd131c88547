// SPDX-License-Identifier: MIT
// Faults of time: the clock going back to 0 at midnight at every moment that matters, and a
// machine so slow that one title pass lasts longer than a second. The demo must complete as
// on any other day.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "demo/scenes.h"
#include "demo_run.h"
#include "runtime/clock.h"
#include "runtime/numeric.h"

namespace kelmori {
namespace {

using testing::counts;
using testing::seconds;

// A run that goes on past this much virtual time has hung (the demo lasts about 70 s).
constexpr std::int64_t kHung = 300 * kTimerHz;

struct RunShape {
  int exit_code = -1;
  std::vector<std::int64_t> scene_starts;  // title, blob, star, cube, closing
  std::vector<int> frames;                 // page copies of each scene
  std::vector<float> start_clocks;         // the clock at each scene's start
  std::vector<ToneChange> tones;
  std::int64_t end = 0;
};

// Runs the whole demo and tells its shape; a run that does not end fails instead of hanging.
RunShape run_demo(const VirtualMachine::Settings& settings) {
  RunShape shape;
  bool closing = false;
  std::int64_t start_ticks = settings.start_time_of_day;
  testing::WatchedMachine machine(
      settings, [&](std::int64_t now, const FrameView& view, bool page_copy) {
        if (now > kHung) throw std::runtime_error("the demo did not end");
        if (page_copy) {
          if (!shape.frames.empty()) ++shape.frames.back();
          return;
        }
        if (view.mode == 7 || (view.mode == 12 && !closing)) {
          shape.scene_starts.push_back(now);
          shape.frames.push_back(0);
          shape.start_clocks.push_back(clock_seconds(start_ticks + now / kCountsPerSystemTick));
        }
        closing = closing || view.mode == 12;
      });
  Runtime runtime(machine);
  shape.exit_code = runtime.run(title_sequence);
  shape.tones = machine.tone_changes();
  shape.end = machine.now();
  return shape;
}

// The tone log from its first change on, as offsets: the tune, wherever it starts.
std::vector<ToneChange> relative(std::vector<ToneChange> tones) {
  const std::int64_t first = tones.empty() ? 0 : tones.front().at;
  for (ToneChange& tone : tones) tone.at -= first;
  return tones;
}

// The same demo as `reference`: five parts in order, each as long as there to within a system
// tick and a frame slot (the clock's hundredths fall up to a tick differently at another time
// of day, and the scene then ends at the next frame), the same number of frames to within the
// frames of that time, the same tune, exit code 0.
void expect_same_demo(const RunShape& run, const RunShape& reference, const std::string& what) {
  SCOPED_TRACE(what);
  EXPECT_EQ(run.exit_code, 0);
  ASSERT_EQ(run.scene_starts.size(), 5u);
  const std::int64_t tick = kCountsPerSystemTick + kTimerHz / 60 + 1;
  for (std::size_t i = 1; i < 5; ++i) {
    const std::int64_t length = run.scene_starts[i] - run.scene_starts[i - 1];
    const std::int64_t reference_length = reference.scene_starts[i] - reference.scene_starts[i - 1];
    EXPECT_NEAR(length, reference_length, tick) << "part " << i - 1;
    EXPECT_NEAR(run.frames[i - 1], reference.frames[i - 1], 5) << "part " << i - 1;
  }
  EXPECT_NEAR(run.end - run.scene_starts[4], reference.end - reference.scene_starts[4], tick);
  EXPECT_EQ(relative(run.tones), relative(reference.tones));
}

TEST(Midnight, TheDemoCompletesAsOnAnyOtherDayWhereverMidnightFalls) {
  const RunShape noon = run_demo(testing::test_settings());
  ASSERT_EQ(noon.exit_code, 0);
  ASSERT_EQ(noon.scene_starts.size(), 5u);
  const char* names[] = {"title", "blob", "star", "cube", "closing"};

  struct Case {
    std::string what;
    std::int64_t ticks_before_midnight;  // at the program's start
  };
  std::vector<Case> cases = {
      {"start 5 s before midnight", kSystemTicksPerDay - system_ticks_at(86395)},
      {"start on the last tick of the day", 1},
      {"start at midnight", kSystemTicksPerDay},
      {"midnight in the title's third second", system_ticks_at(3)},
  };
  // Midnight at each part's start, a tick before and a tick after it.
  for (std::size_t part = 0; part < 5; ++part) {
    const std::int64_t tick = noon.scene_starts[part] / kCountsPerSystemTick;
    for (const int shift : {-1, 0, 1}) {
      if (tick + shift <= 0) continue;
      cases.push_back({std::string("midnight at the ") + names[part] + "'s start, shifted by " +
                           std::to_string(shift) + " tick",
                       tick + shift});
    }
  }
  // And inside the closing screen: in the first pause, in the tune, in the last pause.
  for (const double after : {1.0, 4.0, 9.0, 13.0}) {
    cases.push_back({"midnight " + std::to_string(after) + " s into the closing screen",
                     (noon.scene_starts[4] + counts(after)) / kCountsPerSystemTick});
  }

  for (const Case& c : cases) {
    VirtualMachine::Settings settings = testing::test_settings();
    settings.start_time_of_day =
        (kSystemTicksPerDay - c.ticks_before_midnight) % kSystemTicksPerDay;
    RunShape run;
    try {
      run = run_demo(settings);
    } catch (const std::runtime_error& error) {
      ADD_FAILURE() << c.what << ": " << error.what();
      continue;
    }
    expect_same_demo(run, noon, c.what);
  }
}

TEST(SlowMachine, ATitlePassLongerThanASecondStillHandsOverAndTheDemoCompletes) {
  // Eight clock readings make a title pass: at these costs a pass lasts from just over a
  // second to 24 seconds, so the hand-over test may read 10, 11 or far more whole seconds.
  for (const double read_seconds : {1.0 / 7, 0.2, 0.3, 1.3, 3.0}) {
    SCOPED_TRACE("a clock reading costs " + std::to_string(read_seconds) + " s");
    VirtualMachine::Settings settings = testing::test_settings();
    settings.clock_read_cost = counts(read_seconds);
    RunShape run;
    try {
      run = run_demo(settings);
    } catch (const std::runtime_error& error) {
      ADD_FAILURE() << error.what();
      continue;
    }
    EXPECT_EQ(run.exit_code, 0);
    ASSERT_EQ(run.scene_starts.size(), 5u);
    // The blob scene reads its start time after the hand-over test, a reading later.
    const long double handed_over = Extended{run.start_clocks[1]} - run.start_clocks[0];
    EXPECT_GE(handed_over, 10.0L);
    EXPECT_LE(handed_over, 10.0L + 9 * read_seconds + 0.2);
    // Each scene still ends once more than fifteen seconds have passed.
    for (std::size_t i = 2; i < 5; ++i) {
      EXPECT_GT(Extended{run.start_clocks[i]} - run.start_clocks[i - 1], 15.0L) << i;
    }
    EXPECT_GE(run.frames[1], 1);
  }
}

}  // namespace
}  // namespace kelmori

#include <gtest/gtest.h>

#include <string>

#include "host/recording/progress.h"

namespace kelmori {
namespace {

TEST(ProgressBar, ShowsSecondsDoneSpeedAndTimeLeft) {
  struct Case {
    double done, expected, real;
    bool finished;
    const char* line;
  };
  const Case cases[] = {
      // Nothing done yet: no speed to tell.
      {0, 69.6, 0, false, "[..............................]   0.0 / 70 s"},
      {34.8, 69.6, 4, false,
       "[###############...............]  34.8 / 70 s    8.7x real time  0:04 left"},
      // Slower than real time, with minutes left.
      {10, 69.6, 20, false,
       "[####..........................]  10.0 / 70 s    0.5x real time  1:59 left"},
      // The run goes on past the estimate: the bar is full and nothing is left.
      {71, 69.6, 10, false,
       "[##############################]  71.0 / 71 s    7.1x real time  0:00 left"},
      // A break key ended the run early; the final line tells the time it took.
      {5.5, 5.5, 1, true,
       "[##############################]   5.5 / 6 s    5.5x real time  took 0:01"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(progress_bar(c.done, c.expected, c.real, c.finished), c.line) << c.done;
  }
}

TEST(ProgressSummary, IsOneLineNamingTheTargetAndTheSpeed) {
  EXPECT_EQ(progress_summary("demo.mp4", 69.55, 10.0),
            "kelmori: recorded 69.5 s of the demo into demo.mp4 in 10.0 s, 7.0x real time");
  EXPECT_EQ(progress_summary("out", 1.5, 0),
            "kelmori: recorded 1.5 s of the demo into out in 0.0 s");
}

}  // namespace
}  // namespace kelmori

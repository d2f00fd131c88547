// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>

#include "host/recorders/shared/progress.h"

namespace kelmori {
namespace {

TEST(ProgressBar, ShowsSecondsDoneSpeedAndTimeLeft) {
  struct Case {
    double done, expected, real;
    const char* line;
  };
  const Case cases[] = {
      // Nothing done yet: no speed to tell.
      {0, 69.6, 0, "[..............................]   0.0 / 70 s"},
      {34.8, 69.6, 4, "[###############...............]  34.8 / 70 s    8.7x real time  0:04 left"},
      // Slower than real time, with minutes left.
      {10, 69.6, 20, "[####..........................]  10.0 / 70 s    0.5x real time  1:59 left"},
      // The run goes on past the estimate: the bar is full and nothing is left.
      {71, 69.6, 10, "[##############################]  71.0 / 71 s    7.1x real time  0:00 left"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(progress_bar(c.done, c.expected, c.real), c.line) << c.done;
  }
}

TEST(ProgressEnd, NamesTheWholeFramesAndTheirLengthUnrounded) {
  // A run broken off early ends with a full bar and the time it took.
  EXPECT_EQ(final_bar(frames_recorded(330, 60), 5.5, 1),
            "[##############################] 330 frames, 5.5 s of the demo    5.5x real time  "
            "took 0:01");
  EXPECT_EQ(progress_summary(frames_recorded(4173, 60), "demo.mp4", 69.55, 10.0),
            "kelmori: recorded 4173 frames, 69.55 s of the demo into demo.mp4 in 10.0 s, 7.0x "
            "real time");
  // A stretch too short for a tenth of a second still tells what it holds.
  const struct {
    std::int64_t frames;
    int fps;
    const char* text;
  } lengths[] = {
      {1, 60, "1 frame, 0.017 s of the demo"},
      {3, 60, "3 frames, 0.05 s of the demo"},
      {301, 60, "301 frames, 5.017 s of the demo"},
      {69536, 1000, "69536 frames, 69.536 s of the demo"},
      {20, 10, "20 frames, 2 s of the demo"},
  };
  for (const auto& length : lengths) {
    EXPECT_EQ(frames_recorded(length.frames, length.fps), length.text);
  }
  EXPECT_EQ(progress_summary("the picture at 4.5 s", "title.png", 4.5, 0),
            "kelmori: recorded the picture at 4.5 s into title.png in 0.0 s");
  // Under a second of the demo, how many times real time it ran would tell only of the start.
  EXPECT_EQ(progress_summary(frames_recorded(1, 60), "one.png", 1.0 / 60, 0.3),
            "kelmori: recorded 1 frame, 0.017 s of the demo into one.png in 0.3 s");
  EXPECT_EQ(final_bar(frames_recorded(1, 60), 1.0 / 60, 0.3),
            "[##############################] 1 frame, 0.017 s of the demo  took 0:00");
  EXPECT_EQ(progress_bar(0.5, 69.6, 0.2), "[..............................]   0.5 / 70 s");
}

}  // namespace
}  // namespace kelmori

// SPDX-License-Identifier: MIT
#pragma once
#include <cstdint>

namespace kelmori {

// For measuring start-up, and for tests that set the program's pictures and sound against the
// recorder's. With KELMORI_FIRST_FRAME_LOG set in the environment, the window host (the
// window, the terminal) writes one line to stderr when it first presents a picture of the
// program: "kelmori: first frame on view at S (time of day at start: T ticks)", S being the
// wall-clock time in seconds since the epoch, to set against the moment the program was started
// (as `date +%s.%N` gives it), and T the system ticks after midnight that the demo's clock
// started from, on which the moments where its scenes end depend. The line goes to standard
// error as it was when the log was made, so that a library's set-up that silences standard
// error meanwhile (the sound device's, on a thread of its own) cannot lose it.
class FirstFrameLog {
 public:
  explicit FirstFrameLog(std::int64_t start_time_of_day);
  ~FirstFrameLog();
  FirstFrameLog(const FirstFrameLog&) = delete;
  FirstFrameLog& operator=(const FirstFrameLog&) = delete;

  // After a present that showed a new picture of the program; only the first one is logged.
  void presented();

 private:
  int m_fd = -1;  // standard error, or -1 when nothing is to be logged
  std::int64_t m_start_time_of_day;
};

}  // namespace kelmori

#pragma once

namespace kelmori {

// For measuring start-up. With KELMORI_FIRST_FRAME_LOG set in the environment, the window
// host (the window, the terminal) writes one line to stderr when it first presents a picture of the
// program: "kelmori: first frame on view at S", S being the wall-clock time in seconds since the
// epoch, to set against the moment the program was started (as `date +%s.%N` gives it).
class FirstFrameLog {
 public:
  FirstFrameLog();
  // After a present that showed a new picture of the program; only the first one is logged.
  void presented();

 private:
  bool m_pending;
};

}  // namespace kelmori

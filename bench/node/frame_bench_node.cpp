// SPDX-License-Identifier: MIT
// The scene frames of kelmori-bench's BM_Frame, timed in the WebAssembly build under node,
// where Google Benchmark is not built: the same FrameMachine and scene runs, timed by a small
// stand-in for benchmark::State. Prints one JSON line per scene with its time per frame, for
// bench/node/frame_ratio.js to set beside the native figures.
//
//   node kelmori-node-bench.js [SECONDS [SCENE]]
//
// Each scene for at least SECONDS (default 0.5); only those whose name holds SCENE, if given
// (for a profile of one: node --cpu-prof kelmori-node-bench.js 5 star).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "../frame_machine.h"

namespace {

using Clock = std::chrono::steady_clock;

// What FrameMachine asks of benchmark::State: a fixed number of iterations, timed from the
// first KeepRunning() to the last, less the pauses.
class FrameTimer {
 public:
  explicit FrameTimer(long iterations) : m_left(iterations) {}

  bool KeepRunning() {
    if (!m_started) {
      m_started = true;
      m_since = Clock::now();
    }
    if (m_left-- > 0) return true;
    m_spent += Clock::now() - m_since;
    return false;
  }
  void PauseTiming() { m_spent += Clock::now() - m_since; }
  void ResumeTiming() { m_since = Clock::now(); }

  double seconds() const { return std::chrono::duration<double>(m_spent).count(); }

 private:
  long m_left;
  bool m_started = false;
  Clock::time_point m_since;
  Clock::duration m_spent{};
};

// Seconds that `iterations` frames of the scene take.
double time_frames(const kelmori::SceneFrame& frame, long iterations) {
  FrameTimer timer(iterations);
  kelmori::run_scene_frames(timer, frame.scene, frame.seconds_in);
  return timer.seconds();
}

}  // namespace

int main(int argc, char** argv) {
  const double min_seconds = argc > 1 ? std::atof(argv[1]) : 0.5;
  if (!(min_seconds > 0)) {
    std::fprintf(stderr, "usage: node kelmori-node-bench.js [SECONDS [SCENE]]\n");
    return 2;
  }
  const char* only = argc > 2 ? argv[2] : "";
  for (const kelmori::SceneFrame& frame : kelmori::kSceneFrames) {
    if (std::strstr(frame.name, only) == nullptr) continue;
    // As Google Benchmark does: grow the count until the run lasts long enough.
    long iterations = 10;
    double seconds = time_frames(frame, iterations);
    while (seconds < min_seconds) {
      const double wanted = 1.4 * min_seconds / (seconds > 0 ? seconds : 1e-9) * iterations;
      iterations = static_cast<long>(wanted < 10.0 * iterations ? wanted : 10.0 * iterations) + 1;
      seconds = time_frames(frame, iterations);
    }
    std::printf("{\"name\": \"%s\", \"iterations\": %ld, \"ns\": %.1f}\n", frame.name, iterations,
                seconds * 1e9 / iterations);
  }
  return 0;
}

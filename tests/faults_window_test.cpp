// SPDX-License-Identifier: MIT
// Faults of the machine around the window host's closing screen: no sound device at all, the
// sound device lost during the tune, the window closed during a pause and during a play call,
// SIGTERM during the tune. Each program gets an Xvfb of its own and all of them run at once,
// from a moment shortly before the closing screen. The moments come from what the programs
// play and show: a sound device the test reads can hold a program inside its tune for as long
// as the test needs. Timeouts only keep a broken run from hanging the tests.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

#include "window_harness.h"

namespace kelmori::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The window is 320x240: the closing screen's 640x480 mode at half its size, so that each
// screenshot is cheap. Its text rows are then 8 pixels high.
constexpr int kWidth = 320, kHeight = 240, kRow = 8;

// Stands in for the sound device: SDL's disk driver writes the samples into a pipe that this
// reader drains. Once it has heard `loud_samples` samples of the tune it goes away or holds.
// Going away closes the pipe: the driver's next write fails (EPIPE; the program inherits
// SIGPIPE ignored from the test), and SDL treats the device as disconnected. Holding reads no
// more until released: the driver's writes block, the sound makes no more music ticks, and the
// program's clock, which follows the music while it plays, stands still inside the tune.
class PipeDevice {
 public:
  enum class Then { GoAway, Hold };

  PipeDevice(const std::string& path, int loud_samples, Then then)
      : m_path(path), m_loud_samples(loud_samples), m_then(then) {
    mkfifo(path.c_str(), 0600);
    m_thread = std::thread([this] { drain(); });
  }
  ~PipeDevice() {
    // Should the program never have opened the pipe, open it ourselves to end the reader.
    if (!m_opened) {
      const int unblock = open(m_path.c_str(), O_WRONLY | O_NONBLOCK);
      if (unblock >= 0) close(unblock);
    }
    release();
    m_thread.join();
  }
  // Whether the tune has sounded as long as asked: the device has gone away or holds.
  bool reached() const { return m_reached; }
  // When it did, as this reader saw it.
  std::chrono::steady_clock::time_point reached_at() const { return m_reached_at; }
  // A held device reads on to the end.
  void release() {
    std::lock_guard lock(m_mutex);
    m_released = true;
    m_release.notify_all();
  }

 private:
  void drain() {
    // Close-on-exec: a program or X server started after this opens must not hold the read
    // end too, or the pipe never breaks when this reader closes it.
    const int pipe = open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
    m_opened = true;
    if (pipe < 0) return;
    std::int16_t samples[1024];
    int loud = 0;
    for (;;) {
      const ssize_t n = read(pipe, samples, sizeof samples);
      if (n <= 0) break;
      for (ssize_t i = 0; i < n / 2; ++i) loud += std::abs(samples[i]) > 64;
      if (loud >= m_loud_samples && !m_reached) {
        m_reached_at = std::chrono::steady_clock::now();
        m_reached = true;
        if (m_then == Then::GoAway) break;
        std::unique_lock lock(m_mutex);
        m_release.wait(lock, [this] { return m_released; });
      }
    }
    close(pipe);
  }

  std::string m_path;
  const int m_loud_samples;
  const Then m_then;
  std::atomic<bool> m_opened{false};
  std::atomic<bool> m_reached{false};
  std::chrono::steady_clock::time_point m_reached_at;  // written before m_reached
  std::mutex m_mutex;
  std::condition_variable m_release;
  bool m_released = false;
  std::thread m_thread;
};

// What the window shows of the closing screen.
enum class Closing { NotYet, TaglineAlone, Greetings };

// Told apart by where the picture is lit: the tagline alone lights the first text row, the
// greetings the next four, and nothing else of the closing screen is lit. The scenes and the
// title's backgrounds light everything, the text screens and the title's first second nothing.
Closing closing_phase(VirtualDisplay& display, unsigned long window) {
  const auto shot = display.grab(window);
  if (!shot || shot->width != kWidth || shot->height != kHeight) return Closing::NotYet;
  const auto lit = [&](int from_row, int to_row) {
    for (int y = from_row * kRow; y < std::min(to_row * kRow, kHeight); ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const Rgb pixel = shot->at(x, y);
        if (pixel.r > 40 || pixel.g > 40 || pixel.b > 40) return true;
      }
    }
    return false;
  };
  if (!lit(0, 1) || lit(5, 30)) return Closing::NotYet;
  return lit(1, 2) ? Closing::Greetings : Closing::TaglineAlone;
}

// One program and the fault done to it, stepped by the test's loop.
struct Scenario {
  std::string what;
  std::string audio_driver;
  // The sound device the test reads, for the "disk" driver: how much of the tune it hears
  // before it goes away or holds.
  int loud_samples = 0;
  PipeDevice::Then then = PipeDevice::Then::GoAway;
  // Does the fault and returns true once it is done, given the time since the programs were
  // started; empty where the program plays to its end.
  std::function<bool(Scenario&)> fault;

  // Declared so that the program goes first, then its device, then its display.
  std::unique_ptr<VirtualDisplay> display;
  std::unique_ptr<PipeDevice> device;
  std::unique_ptr<Program> program;
  std::string folder;
  std::optional<unsigned long> window;
  bool faulted = false, released = false, greetings = false;
  // Where the program plays to its end: a moment no later than its tune's start (or, for a
  // device that goes away, than the tune's first half second and the pipe's worth of sound
  // the program may have written ahead), and one no earlier than its exit. Their distance
  // can only come out longer than the program's own.
  std::optional<Clock::time_point> before_tune, exited;
  std::optional<int> exit_code;
  int exit_status = 0;  // the one expected, as a shell reports it

  Scenario(std::string what, std::string audio_driver, int loud_samples = 0,
           PipeDevice::Then then = PipeDevice::Then::GoAway,
           std::function<bool(Scenario&)> fault = {})
      : what(std::move(what)),
        audio_driver(std::move(audio_driver)),
        loud_samples(loud_samples),
        then(then),
        fault(std::move(fault)) {}
  std::string stderr_text() const { return read_file(folder + "/stderr.txt"); }
  // Whether the closing screen is on view, in the phase asked or a later one.
  bool shows(Closing phase) {
    if (!window) return false;
    const Closing now = closing_phase(*display, *window);
    return now != Closing::NotYet && (now == Closing::Greetings || phase == now);
  }
};

TEST(WindowFaults, TheClosingScreenSurvivesOrEndsCleanlyWhateverTheMachineDoes) {
  std::signal(SIGPIPE, SIG_IGN);  // inherited by the programs: see PipeDevice
  const auto close_window = [](Scenario& s) {
    s.display->close(*s.window);
    return true;
  };
  // A held device keeps a program that did not end at its fault inside its tune, window open,
  // until the test gives up: only the fault can have ended it. It is released once the window
  // has gone.
  using Then = PipeDevice::Then;
  std::vector<Scenario> scenarios;
  scenarios.emplace_back("no sound device", "no-such-driver");
  // Half a second into the tune.
  scenarios.emplace_back("the sound device lost during the tune", "disk", 24000, Then::GoAway);
  // The window is closed as soon as the tagline shows: in the two seconds' pause, unless the
  // machine is too slow to look that often; then in the first play call, where the device
  // holds the program from the tune's first sample.
  scenarios.emplace_back(
      "the window closed in the first pause", "disk", 1, Then::Hold,
      [&](Scenario& s) { return s.shows(Closing::TaglineAlone) && close_window(s); });
  // A tenth of a second into the first phrase, which lasts about 4.7 s.
  scenarios.emplace_back("the window closed in the first play call", "disk", 4800, Then::Hold,
                         [&](Scenario& s) { return s.device->reached() && close_window(s); });
  scenarios.emplace_back("SIGTERM during the tune", "disk", 24000, Then::Hold, [](Scenario& s) {
    if (!s.device->reached()) return false;
    s.program->signal(SIGTERM);
    return true;
  });
  scenarios.back().exit_status = 128 + SIGTERM;  // ended by the signal

  const auto started = Clock::now();
  for (std::size_t i = 0; i < scenarios.size(); ++i) {
    Scenario& s = scenarios[i];
    s.folder = scratch_folder("window-fault-" + std::to_string(i));
    s.display = std::make_unique<VirtualDisplay>(800, 600);
    std::map<std::string, std::string> env{{"DISPLAY", s.display->name()},
                                           {"SDL_AUDIODRIVER", s.audio_driver}};
    if (s.audio_driver == "disk") {
      env["SDL_DISKAUDIOFILE"] = s.folder + "/device";
      s.device = std::make_unique<PipeDevice>(s.folder + "/device", s.loud_samples, s.then);
    }
    // The closing screen begins about 55 s in: a second or so of the cube first.
    s.program = std::make_unique<Program>(
        std::vector<std::string>{"--window", "320x240", "--fps", "30", "--from", "54"}, env,
        s.folder + "/stderr.txt");
  }

  // From 54 s the demo has some 16 s to go.
  const auto give_up = started + 180s;
  for (;;) {
    bool running = false;
    for (Scenario& s : scenarios) {
      if (s.exit_code) continue;
      if (!s.program->running()) {
        s.exited = Clock::now();
        s.exit_code = s.program->wait_for_exit(0ms);
        continue;
      }
      running = true;
      if (!s.window && s.program->window_ready()) s.window = s.display->find_window("Kelmori");
      if (!s.window) continue;
      if (s.fault && !s.faulted) {
        s.faulted = s.fault(s);
      } else if (s.faulted && !s.released && !s.display->find_window("Kelmori")) {
        // The window went at the fault: the program is winding up, and may now write its last
        // sound.
        s.device->release();
        s.released = true;
      } else if (!s.fault && !s.device && !s.greetings) {
        // The greetings come just before the tune: the last look without them is earlier.
        const Clock::time_point looked = Clock::now();
        s.greetings = s.shows(Closing::Greetings);
        if (!s.greetings) s.before_tune = looked;
      } else if (!s.fault && s.device && s.device->reached()) {
        s.before_tune = s.device->reached_at();
      }
    }
    if (!running || Clock::now() > give_up) break;
    std::this_thread::sleep_for(50ms);
  }

  for (Scenario& s : scenarios) {
    SCOPED_TRACE(s.what);
    if (!s.exit_code) {
      ADD_FAILURE() << "still running after 180 s";
      continue;
    }
    EXPECT_EQ(s.exit_code, s.exit_status) << s.stderr_text();
    const std::vector<std::string> lines = lines_of(s.stderr_text());
    if (s.fault) {
      // Ended at the fault, by the fault, without a word.
      EXPECT_TRUE(s.faulted) << "the fault's moment never came";
      EXPECT_EQ(lines, std::vector<std::string>{});
      continue;
    }
    // Played to the end, with one line about the sound. The tune and the last pause still took
    // their time on the timer that stands in for the device, some 12 s of the program's clock
    // from the tune's start on; a program that let them pass at once would end within about
    // 4. The distance measured here is never shorter than the program's, however late the
    // test looks.
    if (s.device) {
      EXPECT_TRUE(s.device->reached()) << "the tune never sounded";
    } else {
      EXPECT_TRUE(s.greetings) << "the greetings never showed";
    }
    ASSERT_TRUE(s.before_tune && s.exited) << "no moment before the tune was seen";
    EXPECT_GE(*s.exited - *s.before_tune, 8s)
        << std::chrono::duration<double>(*s.exited - *s.before_tune).count() << " s";
    ASSERT_EQ(lines.size(), 1u) << s.stderr_text();
    EXPECT_NE(lines[0].find(s.device ? "sound device" : "no sound"), std::string::npos) << lines[0];
  }
}

}  // namespace
}  // namespace kelmori::testing

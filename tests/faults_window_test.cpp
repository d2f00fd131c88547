// Faults of the machine around the window host's closing screen: no sound device at all, the
// sound device lost during the tune, the window closed during a pause and during a play call,
// SIGTERM during the tune. Each program gets an Xvfb of its own and all of them run at once,
// so the minute it takes to reach the closing screen is spent once. Every wait has a generous
// timeout that only keeps a broken run from hanging the tests; nothing is asserted about speed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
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

// Stands in for a sound device that goes away: SDL's disk driver writes the samples into a
// pipe that this reader drains until it has heard half a second of the tune, then closes.
// The driver's next write fails (EPIPE; the program inherits SIGPIPE ignored from the test),
// and SDL treats the device as disconnected.
class VanishingDevice {
 public:
  explicit VanishingDevice(const std::string& path) : m_path(path) {
    mkfifo(path.c_str(), 0600);
    m_thread = std::thread([this] { drain(); });
  }
  ~VanishingDevice() {
    // Should the program never have opened the pipe, open it ourselves to end the reader.
    if (!m_opened) {
      const int unblock = open(m_path.c_str(), O_WRONLY | O_NONBLOCK);
      if (unblock >= 0) close(unblock);
    }
    m_thread.join();
  }
  bool vanished() const { return m_vanished; }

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
      if (loud >= 24000) {
        m_vanished = true;
        break;
      }
    }
    close(pipe);
  }

  std::string m_path;
  std::atomic<bool> m_opened{false};
  std::atomic<bool> m_vanished{false};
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
  // Called with the closing screen's phase and the time since the greetings appeared; does the
  // fault and returns true once it is done.
  std::function<bool(Scenario&, Closing, Clock::duration)> fault;

  std::unique_ptr<VirtualDisplay> display;
  std::unique_ptr<Program> program;
  std::unique_ptr<VanishingDevice> device;
  std::string folder;
  std::optional<unsigned long> window;
  std::optional<Clock::time_point> greetings, faulted, ended;
  std::optional<int> exit_code;

  Scenario(std::string what, std::string audio_driver,
           std::function<bool(Scenario&, Closing, Clock::duration)> fault = {})
      : what(std::move(what)), audio_driver(std::move(audio_driver)), fault(std::move(fault)) {}
  std::string stderr_text() const { return read_file(folder + "/stderr.txt"); }
};

TEST(WindowFaults, TheClosingScreenSurvivesOrEndsCleanlyWhateverTheMachineDoes) {
  std::signal(SIGPIPE, SIG_IGN);  // inherited by the programs: see VanishingDevice
  const auto close_window = [](Scenario& s) {
    s.display->close(*s.window);
    return true;
  };
  std::vector<Scenario> scenarios;
  scenarios.emplace_back("no sound device", "no-such-driver");
  scenarios.emplace_back("the sound device lost during the tune", "disk");
  scenarios.emplace_back("the window closed in the first pause", "dummy",
                         [&](Scenario& s, Closing phase, Clock::duration) {
                           return phase == Closing::TaglineAlone && close_window(s);
                         });
  // The first phrase lasts about 4.7 s from the greetings on.
  scenarios.emplace_back("the window closed in the first play call", "dummy",
                         [&](Scenario& s, Closing phase, Clock::duration since) {
                           return phase == Closing::Greetings && since >= 1500ms && close_window(s);
                         });
  scenarios.push_back(
      {"SIGTERM during the tune", "dummy", [](Scenario& s, Closing phase, Clock::duration since) {
         if (phase != Closing::Greetings || since < 3s) return false;
         s.program->signal(SIGTERM);
         return true;
       }});

  for (std::size_t i = 0; i < scenarios.size(); ++i) {
    Scenario& s = scenarios[i];
    s.folder = scratch_folder("fault-" + std::to_string(i));
    s.display = std::make_unique<VirtualDisplay>(800, 600);
    std::map<std::string, std::string> env{{"DISPLAY", s.display->name()},
                                           {"SDL_AUDIODRIVER", s.audio_driver}};
    if (s.audio_driver == "disk") {
      env["SDL_DISKAUDIOFILE"] = s.folder + "/device";
      s.device = std::make_unique<VanishingDevice>(s.folder + "/device");
    }
    s.program =
        std::make_unique<Program>(std::vector<std::string>{"--window", "320x240", "--fps", "30"},
                                  env, s.folder + "/stderr.txt");
  }

  // The demo lasts about 70 s; the closing screen begins after about 55.
  const auto started = Clock::now();
  const auto give_up = started + 240s;
  for (;;) {
    bool running = false;
    for (Scenario& s : scenarios) {
      if (s.ended) continue;
      if (!s.program->running()) {
        s.ended = Clock::now();
        s.exit_code = s.program->wait_for_exit(0ms);
        continue;
      }
      running = true;
      if (!s.window) s.window = s.display->find_window("Kelmori");
      // Screenshots are costly on a loaded machine: none before the closing screen can come
      // (its clock cannot run fast, and it begins some 55 s in), none once the greetings show
      // (they stay till the end).
      if (!s.window || s.faulted || Clock::now() - started < 45s) continue;
      const Closing phase = s.greetings ? Closing::Greetings : closing_phase(*s.display, *s.window);
      if (phase == Closing::Greetings && !s.greetings) s.greetings = Clock::now();
      const Clock::duration since = s.greetings ? Clock::now() - *s.greetings : 0s;
      if (s.fault && s.fault(s, phase, since)) s.faulted = Clock::now();
    }
    if (!running || Clock::now() > give_up) break;
    std::this_thread::sleep_for(100ms);
  }

  for (Scenario& s : scenarios) {
    SCOPED_TRACE(s.what);
    EXPECT_TRUE(s.ended) << "still running after 240 s";
    EXPECT_EQ(s.exit_code, 0) << s.stderr_text();
    const std::vector<std::string> lines = lines_of(s.stderr_text());
    if (s.fault) {
      // Ended at the fault: at once, and without a word.
      EXPECT_TRUE(s.faulted) << "the fault's moment never came";
      if (s.faulted && s.ended) {
        EXPECT_LT(*s.ended - *s.faulted, 20s);
      }
      EXPECT_EQ(lines, std::vector<std::string>{});
      continue;
    }
    // Played to the end, with one line about the sound; the tune and the last pause still
    // took their time on the timer that stands in for the device.
    ASSERT_TRUE(s.greetings) << "the greetings never showed";
    if (s.ended) {
      EXPECT_GE(*s.ended - *s.greetings, 11s);
    }
    if (s.device) {
      EXPECT_TRUE(s.device->vanished()) << "the tune never sounded";
    }
    ASSERT_EQ(lines.size(), 1u) << s.stderr_text();
    EXPECT_NE(lines[0].find(s.device ? "sound device" : "no sound"), std::string::npos) << lines[0];
  }
}

}  // namespace
}  // namespace kelmori::testing

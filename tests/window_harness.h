// SPDX-License-Identifier: MIT
#pragma once
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "command_line.h"
#include "host/scaling/picture_layout.h"
#include "runtime/frame_view.h"
#include "runtime/palette.h"

// Running the window host for tests: an Xvfb of the test's own, screenshots of the window, keys
// through the XTEST extension, and the program as a child process.
namespace kelmori::testing {

// A screenshot, one RGB pixel per screen pixel.
struct Screenshot {
  int width = 0;
  int height = 0;
  std::vector<Rgb> pixels;
  Rgb at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

struct SharedImage;

// An X server on a free display number, started for the test and stopped with it.
class VirtualDisplay {
 public:
  // Starts Xvfb with one 24-bit screen; throws std::runtime_error when it cannot.
  explicit VirtualDisplay(int width = 1280, int height = 1024);
  ~VirtualDisplay();
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  // ":N", for DISPLAY.
  const std::string& name() const { return m_name; }
  // The viewable top-level window with this title, if there is one now.
  std::optional<unsigned long> find_window(const std::string& title);
  // The window's content, or nothing if it went away meanwhile.
  std::optional<Screenshot> grab(unsigned long window);
  // Gives the window the keyboard focus and presses the keys (X key names such as "Escape",
  // "Control_L", "c") together: down in order, up in reverse.
  void press(unsigned long window, const std::vector<std::string>& keys);
  // Asks the window to close, as a window manager's close button does.
  void close(unsigned long window);
  // Moves the mouse pointer to `x`, `y` of the window.
  void move_pointer(unsigned long window, int x, int y);
  // The left mouse button goes down or up where the pointer is.
  void press_button(bool down);
  // A click at `x`, `y` of the window: there, down and up.
  void click(unsigned long window, int x, int y);

 private:
  pid_t m_server = -1;
  std::string m_name;
  void* m_x = nullptr;                    // the connection, a Display*
  std::unique_ptr<SharedImage> m_shared;  // the last grab's image
  bool m_can_share = true;                // until the server cannot share memory with us
};

// The program, started with arguments and extra environment; stderr goes to a file. It runs
// with KELMORI_FIRST_FRAME_LOG set, so that it says when its first frame is on view.
class Program {
 public:
  Program(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& env,
          const std::string& stderr_path);
  ~Program();  // kills it if it still runs
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // The exit status once it has exited within the timeout, as a shell reports it: 128 plus
  // the signal's number when a signal ended it.
  std::optional<int> wait_for_exit(std::chrono::milliseconds timeout);
  bool running();
  void signal(int number);
  pid_t pid() const { return m_pid; }
  // Whether the program has said that its first frame is on view. From then on its window is
  // the one it keeps: SDL replaces the first one with another where it sets up OpenGL.
  bool window_ready() const;
  // The system ticks after midnight that its demo's clock started from, as it says with its
  // first frame; nothing before.
  std::optional<std::int64_t> start_time_of_day() const;

 private:
  pid_t m_pid = -1;
  std::optional<int> m_exit;
  std::string m_stderr_path;
};

// The program's window on the display, once the program has said it is ready; nothing when it
// says so only after the timeout, or exits first.
std::optional<unsigned long> wait_for_window(VirtualDisplay& display, Program& program,
                                             std::chrono::milliseconds timeout);

// The bounding box of everything not black: the picture, when its background is a colour.
std::optional<PixelRect> picture_rect(const Screenshot& shot);

// A native picture read back from a screenshot: the colour number nearest to the centre of each
// native pixel (255 where no palette colour is near), for a mode `width` x `height` shown in
// `rect`.
struct NativePicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
  FrameView view() const { return {width, height, pixels.data(), 0, 1, 1}; }
};
NativePicture read_native(const Screenshot& shot, const PixelRect& rect, int width, int height);

// The lines of a text, without SDL's notices about the disk audio driver and the program's line
// about its first frame.
std::vector<std::string> lines_of(const std::string& text);
// 50 ms.
void wait_a_moment();

// Calls `probe` every 50 ms until it gives a value or the timeout runs out. The timeouts are
// generous: they only keep a broken run from hanging the tests.
template <typename Probe>
auto poll_for(std::chrono::milliseconds timeout, Probe probe) -> decltype(probe()) {
  const auto give_up = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (auto value = probe()) return value;
    if (std::chrono::steady_clock::now() >= give_up) return {};
    wait_a_moment();
  }
}

}  // namespace kelmori::testing

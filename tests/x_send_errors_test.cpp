// SPDX-License-Identifier: MIT
// X errors in the window's process: a message sent to a window that is gone is passed over,
// as when SDL wakes its own wait just as the window closes; any other error still ends the
// process as Xlib's own handler does.
#include <X11/Xlib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "host/window/x_send_errors.h"
#include "window_harness.h"

namespace kelmori {
namespace {

// Over a connection of its own, sends a message to a window it has just destroyed, or maps
// that window, then waits for the server's answers (Xlib calls the handler from XSync) and
// ends with status 0 if the handler let it go on.
[[noreturn]] void provoke(const std::string& display_name, bool send) {
  Display* x = XOpenDisplay(display_name.c_str());
  if (x == nullptr) _exit(3);
  const Window gone = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 10, 10, 0, 0, 0);
  XDestroyWindow(x, gone);
  if (send) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = gone;
    event.xclient.format = 32;
    XSendEvent(x, gone, False, NoEventMask, &event);
  } else {
    XMapWindow(x, gone);
  }
  XSync(x, False);
  XCloseDisplay(x);
  _exit(0);
}

TEST(XSendErrors, AMessageToAGoneWindowIsPassedOverAndOtherErrorsStillEndTheProcess) {
  testing::VirtualDisplay display;
  // Xlib's own handler, as the program starts with.
  const auto harness_handler = XSetErrorHandler(nullptr);
  pass_over_sends_to_gone_windows();
  EXPECT_EXIT(provoke(display.name(), true), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(provoke(display.name(), false), ::testing::ExitedWithCode(1), "BadWindow");
  XSetErrorHandler(harness_handler);
}

}  // namespace
}  // namespace kelmori

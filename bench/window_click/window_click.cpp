// SPDX-License-Identifier: MIT
// How soon the window shows the new frame after a click on its timeline bar, and after a step
// of a drag: the program in its default window (1280x960) on the display named by DISPLAY,
// paused, so that its picture changes only when a seek arrives. The pointer is moved and its
// button pressed through XTEST; from the button going down (or the drag's step) to the first
// change of a band of the picture above the bar is one figure. The moments alternate between
// parts whose pictures differ there. Then the seek keys, Home and Page Down in turn, the same
// way.
//
//   kelmori-window-click [CLICKS]      (prints each figure, then their median and worst)
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The default window on a 1280x1024 screen shows the 320x200 mode at 4 by 4.8 window pixels.
constexpr int kWidth = 1280, kHeight = 960;
// The track of the bar: native columns 16 to 304, its middle at row 196.
constexpr int kTrackLeft = 16 * 4, kTrackWidth = 288 * 4, kTrackY = 196 * 960 / 200;
// Where the picture is looked at: a band across its middle, well above the bar.
constexpr int kBandY = 400, kBandHeight = 32;

Window find_window(Display* x, const char* title) {
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  Window found = 0;
  if (XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count) == 0) return 0;
  for (unsigned int i = 0; i < count && found == 0; ++i) {
    char* name = nullptr;
    XWindowAttributes attributes{};
    if (XFetchName(x, children[i], &name) != 0 && name != nullptr) {
      if (std::strcmp(name, title) == 0 && XGetWindowAttributes(x, children[i], &attributes) &&
          attributes.map_state == IsViewable && attributes.width == kWidth &&
          attributes.height == kHeight) {
        found = children[i];
      }
      XFree(name);
    }
  }
  if (children != nullptr) XFree(children);
  return found;
}

std::vector<char> band(Display* x, Window window) {
  XImage* image = XGetImage(x, window, 0, kBandY, kWidth, kBandHeight, AllPlanes, ZPixmap);
  if (image == nullptr) return {};
  std::vector<char> pixels(image->data, image->data + image->bytes_per_line * image->height);
  XDestroyImage(image);
  return pixels;
}

void move_to(Display* x, Window window, int wx, int wy) {
  int rx = 0, ry = 0;
  Window child = 0;
  XTranslateCoordinates(x, window, DefaultRootWindow(x), wx, wy, &rx, &ry, &child);
  XTestFakeMotionEvent(x, DefaultScreen(x), rx, ry, 0);
  XSync(x, False);
}

void button(Display* x, bool down) {
  XTestFakeButtonEvent(x, 1, down ? True : False, 0);
  XSync(x, False);
}

// Waits for the band to differ from `before`; the time from `from`, or a negative one after
// a second without a change.
double changed_after(Display* x, Window window, const std::vector<char>& before,
                     Clock::time_point from) {
  while (Clock::now() - from < 1s) {
    if (band(x, window) != before) {
      return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
    }
  }
  return -1;
}

int x_along(double along) {
  return kTrackLeft + static_cast<int>(along * kTrackWidth);
}

void report(const char* what, std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  if (ms.empty() || ms.front() < 0) {
    std::printf("%s: no new frame within a second\n", what);
    return;
  }
  std::printf("%s, %zu times: median %.1f ms, %.1f to %.1f ms\n", what, ms.size(),
              ms[ms.size() / 2], ms.front(), ms.back());
}

}  // namespace

int main(int argc, char** argv) {
  const int clicks = argc > 1 ? std::atoi(argv[1]) : 40;
  Display* x = XOpenDisplay(nullptr);
  if (x == nullptr) {
    std::fprintf(stderr, "kelmori-window-click: no display\n");
    return 1;
  }
  Window window = 0;
  for (auto give_up = Clock::now() + 30s; window == 0 && Clock::now() < give_up;) {
    window = find_window(x, "Kelmori");
    if (window == 0) std::this_thread::sleep_for(50ms);
  }
  if (window == 0) {
    std::fprintf(stderr, "kelmori-window-click: no 1280x960 window named Kelmori\n");
    return 1;
  }
  // Once the title plays: paused, the bar shown.
  std::this_thread::sleep_for(1500ms);
  XSetInputFocus(x, window, RevertToParent, CurrentTime);
  const KeyCode pause = XKeysymToKeycode(x, XStringToKeysym("Pause"));
  XTestFakeKeyEvent(x, pause, True, 0);
  XTestFakeKeyEvent(x, pause, False, 0);
  XSync(x, False);
  move_to(x, window, 600, 300);
  move_to(x, window, 640, 320);
  std::this_thread::sleep_for(300ms);

  // The star, the cube, the blob and the title: their middles differ from each other's.
  const double moments[] = {0.45, 0.62, 0.25, 0.07};
  std::vector<double> click_ms;
  for (int i = 0; i < clicks; ++i) {
    move_to(x, window, x_along(moments[i % 4]), kTrackY);
    // The move shows nothing new, the bar being up. The wait differs from click to click, so
    // that the clicks fall at every point of the window's refresh period.
    std::this_thread::sleep_for(200ms + i * 7ms % 17ms);
    const std::vector<char> before = band(x, window);
    const auto from = Clock::now();
    button(x, true);
    button(x, false);
    click_ms.push_back(changed_after(x, window, before, from));
    std::printf("click %d: %.1f ms\n", i + 1, click_ms.back());
  }

  std::vector<double> drag_ms;
  move_to(x, window, x_along(moments[0]), kTrackY);
  std::this_thread::sleep_for(200ms);
  button(x, true);
  std::this_thread::sleep_for(200ms);
  for (int i = 1; i <= clicks; ++i) {
    const std::vector<char> before = band(x, window);
    const auto from = Clock::now();
    move_to(x, window, x_along(moments[i % 4]), kTrackY);
    drag_ms.push_back(changed_after(x, window, before, from));
    std::printf("drag step %d: %.1f ms\n", i, drag_ms.back());
    std::this_thread::sleep_for(100ms + i * 7ms % 17ms);
  }
  button(x, false);

  // The seek keys the same way: the next part from the title, the start from the blob.
  std::vector<double> key_ms;
  for (int i = 0; i < clicks; ++i) {
    std::this_thread::sleep_for(200ms + i * 7ms % 17ms);
    const std::vector<char> before = band(x, window);
    const KeyCode key = XKeysymToKeycode(x, XStringToKeysym(i % 2 == 0 ? "Home" : "Next"));
    const auto from = Clock::now();
    XTestFakeKeyEvent(x, key, True, 0);
    XTestFakeKeyEvent(x, key, False, 0);
    XSync(x, False);
    key_ms.push_back(changed_after(x, window, before, from));
    std::printf("key %d: %.1f ms\n", i + 1, key_ms.back());
  }

  report("click to new frame", click_ms);
  report("drag step to new frame", drag_ms);
  report("seek key to new frame", key_ms);
  XCloseDisplay(x);
  return 0;
}

// SPDX-License-Identifier: MIT
// The page's program: reads the address's settings, then plays the demo on each start.
#include <emscripten/emscripten.h>

#include <cmath>
#include <cstdlib>

#include "host/web/page_bridge.h"
#include "host/web/web_page.h"
#include "runtime/font.h"
#include "runtime/timing.h"

namespace {

kelmori::WebPage* g_page = nullptr;

}  // namespace

// What page.js calls: the gesture, a tap, a long press.
extern "C" {

EMSCRIPTEN_KEEPALIVE void kelmori_start() {
  if (g_page) g_page->start();
}

// The same after the end, by a key: a seek key starts from the moment it asks for there.
// Frees `key`, which page.js made.
EMSCRIPTEN_KEEPALIVE void kelmori_start_at_key(char* key) {
  if (g_page) g_page->start_at_key(key);
  std::free(key);
}

EMSCRIPTEN_KEEPALIVE void kelmori_key(int code) {
  if (g_page) g_page->act({.kind = kelmori::KeyAction::Kind::KeyDown, .code = code});
}

// The parent window's Pause (in a frame), as the Pause key.
EMSCRIPTEN_KEEPALIVE void kelmori_pause() {
  if (g_page) {
    g_page->act({.kind = kelmori::KeyAction::Kind::Control, .control = kelmori::Control::Pause});
  }
}

// The look button: the next look, as the C key turns to while the demo plays.
EMSCRIPTEN_KEEPALIVE void kelmori_next_look() {
  if (g_page) g_page->next_look();
}

// The speed control: the next speed up the ladder, after the fastest the slowest.
EMSCRIPTEN_KEEPALIVE void kelmori_next_speed() {
  if (g_page) g_page->next_speed();
}

EMSCRIPTEN_KEEPALIVE void kelmori_break() {
  if (g_page) {
    g_page->act({.kind = kelmori::KeyAction::Kind::Control, .control = kelmori::Control::Break});
  }
}

// The timeline bar's: the demo goes to `seconds` of its time; `arrival` 0 keeps it paused if it
// was, 1 holds it paused there (a drag), 2 plays on from there (a drag let go).
EMSCRIPTEN_KEEPALIVE void kelmori_seek_to(double seconds, int arrival) {
  if (!g_page) return;
  const auto how = arrival == 1   ? kelmori::TimelineMachine::Arrival::Hold
                   : arrival == 2 ? kelmori::TimelineMachine::Arrival::Play
                                  : kelmori::TimelineMachine::Arrival::Keep;
  g_page->seek_to(static_cast<std::int64_t>(std::floor(seconds * kelmori::kTimerHz)), how);
}

// Where the demo stands, in seconds; -1 while no run plays.
EMSCRIPTEN_KEEPALIVE double kelmori_position() {
  if (!g_page) return -1;
  const std::int64_t counts = g_page->position();
  return counts < 0 ? -1 : static_cast<double>(counts) / kelmori::kTimerHz;
}

EMSCRIPTEN_KEEPALIVE int kelmori_paused() {
  return g_page && g_page->paused() ? 1 : 0;
}

// Where part `part` (0 the title .. 4 the closing screen) begins, in seconds; the run's length
// for a part it does not reach.
EMSCRIPTEN_KEEPALIVE double kelmori_part_start(int part) {
  if (!g_page || part < 0 || part >= kelmori::kParts) return 0;
  return static_cast<double>(g_page->demo().part_starts[static_cast<std::size_t>(part)]) /
         kelmori::kTimerHz;
}

// How long a run lasts, in seconds.
EMSCRIPTEN_KEEPALIVE double kelmori_run_length() {
  return g_page ? static_cast<double>(g_page->run_length()) / kelmori::kTimerHz : 0;
}

// What the browser tests look at: 0 waiting for the start, 1 running, 2 ended.
EMSCRIPTEN_KEEPALIVE int kelmori_test_state() {
  return g_page ? static_cast<int>(g_page->state()) : -1;
}

EMSCRIPTEN_KEEPALIVE int kelmori_test_exit_code() {
  return g_page ? g_page->exit_code() : -1;
}

// The demo's clock since program start, in seconds.
EMSCRIPTEN_KEEPALIVE double kelmori_test_elapsed() {
  kelmori::RealTimeMachine* machine = g_page ? g_page->machine() : nullptr;
  return machine ? static_cast<double>(machine->clock().counts()) / kelmori::kTimerHz : 0;
}

// The speed the demo's clock runs at, 0 before the first run.
EMSCRIPTEN_KEEPALIVE double kelmori_test_speed() {
  kelmori::RealTimeMachine* machine = g_page ? g_page->machine() : nullptr;
  return machine ? machine->clock().speed().value() : 0;
}

EMSCRIPTEN_KEEPALIVE double kelmori_test_page_copies() {
  kelmori::RealTimeMachine* machine = g_page ? g_page->machine() : nullptr;
  return machine ? static_cast<double>(machine->page_copies()) : 0;
}

EMSCRIPTEN_KEEPALIVE double kelmori_test_frames_shown() {
  return g_page ? static_cast<double>(g_page->frames_shown()) : 0;
}

// How long a run lasts, in seconds.
EMSCRIPTEN_KEEPALIVE double kelmori_test_run_length() {
  return g_page ? static_cast<double>(g_page->run_length()) / kelmori::kTimerHz : 0;
}

// The keys and the page's own actions (a tap, a long press) that reached the demo.
EMSCRIPTEN_KEEPALIVE double kelmori_test_demo_keys() {
  return g_page ? static_cast<double>(g_page->demo_keys()) : 0;
}

// Holds the page at the first page copy at or after `seconds` of the demo's clock.
EMSCRIPTEN_KEEPALIVE void kelmori_test_hold_at(double seconds) {
  if (g_page) g_page->sleep().hold_at(static_cast<std::int64_t>(seconds * kelmori::kTimerHz));
}

// Holds the page at once, where the demo's picture stands still with no page copy to hold at
// (the closing screen while the tune plays).
EMSCRIPTEN_KEEPALIVE void kelmori_test_hold_now() {
  if (g_page) g_page->clock().hold(kelmori::PageClock::Hold::Test, true);
}

EMSCRIPTEN_KEEPALIVE int kelmori_test_held() {
  return g_page && g_page->clock().held(kelmori::PageClock::Hold::Test) ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE void kelmori_test_release() {
  if (!g_page) return;
  g_page->clock().hold(kelmori::PageClock::Hold::Test, false);
  kelmori::page::wake();
}

// The newest picture's colour indices, and its size.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* kelmori_test_frame(int* width, int* height) {
  kelmori::RealTimeMachine* machine = g_page ? g_page->machine() : nullptr;
  if (!machine) return nullptr;
  const kelmori::FrameView view = machine->newest_frame();
  *width = view.width;
  *height = view.height;
  return view.pixels;
}

// The picture last drawn on the canvas, with what the page drew over it, and its size.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* kelmori_test_drawn(int* width, int* height) {
  if (!g_page) return nullptr;
  kelmori::FrameView view;
  const std::uint8_t* pixels = g_page->presenter().drawn(view);
  *width = view.width;
  *height = view.height;
  return pixels;
}

// The glyphs, so a test can read the text on a picture.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* kelmori_test_font(int height) {
  return height == 16 ? kelmori::font_8x16[0].data() : kelmori::font_8x8[0].data();
}
}

int main() {
  static kelmori::WebPage page(
      kelmori::read_page_settings(kelmori::page::query(), kelmori::page::webgl()));
  g_page = &page;
  page.run();
}

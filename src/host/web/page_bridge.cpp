// SPDX-License-Identifier: MIT
#include "host/web/page_bridge.h"

#include <emscripten/emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

// Each function hands over to Module.page, the object page.js builds before the program
// starts.

// clang-format off
EM_ASYNC_JS(void, kelmori_page_sleep, (double ms), { await Module.page.sleep(ms); });
// Awaiting here suspends the C++ stack and hands control back to the browser, so its event
// handlers can run, and change shared state, before the call returns.
EM_ASYNC_JS(void, kelmori_page_yield, (), { await Module.page.yieldTurn(); });
// The promise is local to this call and only its timer resolves it, so kelmori_page_wake cannot
// cut it short as it might a page sleep.
EM_ASYNC_JS(void, kelmori_page_rest, (double ms), { await new Promise(done => setTimeout(done, ms)); });
EM_JS(void, kelmori_page_wake, (), { Module.page.wake(); });
// The result is a heap address that the C++ side then owns; query() releases it with free.
EM_JS(char*, kelmori_page_query, (), { return Module.page.copyString(String(location.search)); });
EM_JS(void, kelmori_page_notice, (const char* line), { Module.page.notice(UTF8ToString(line)); });
EM_JS(void, kelmori_page_started, (), { Module.page.started(); });
EM_JS(void, kelmori_page_want_sound, (int wanted), { Module.page.wantSound(wanted !== 0); });
EM_JS(void, kelmori_page_embedded, (int on), { Module.page.embedded(on !== 0); });
EM_JS(void, kelmori_page_ended, (int exit_code), { Module.page.ended(exit_code); });
EM_JS(void, kelmori_page_view_changed, (const char* part, int paused, const char* message), {
  Module.page.viewChanged(UTF8ToString(part), paused !== 0, UTF8ToString(message));
});
EM_JS(void, kelmori_page_loop_changed, (double a, double b), { Module.page.loopChanged(a, b); });
EM_JS(void, kelmori_page_speed_changed, (const char* text), { Module.page.speedChanged(UTF8ToString(text)); });
// One byte per pixel, rows packed without padding. The subarray is a view into the program's
// memory, not a copy, so its bytes hold still only until C++ writes there again.
EM_JS(void, kelmori_page_download_picture, (const char* name, const std::uint8_t* pixels, int width, int height, int aspect_x, int aspect_y), {
  Module.page.downloadPicture(UTF8ToString(name), HEAPU8.subarray(pixels, pixels + width * height), width, height, aspect_x, aspect_y);
});
// 48 bytes are sixteen colours of three bytes each, so the caller's table must be at least that
// long.
EM_JS(void, kelmori_page_palette, (const std::uint8_t* rgb), {
  Module.page.palette(HEAPU8.subarray(rgb, rgb + 48));
});
// Pointers arrive as byte addresses while HEAP32 counts 4-byte elements: address 4096 becomes
// index 1024, and the view runs to 1034. The ten must match the length of the array in present().
EM_JS(void, kelmori_page_present, (const std::uint8_t* pixels, int width, int height, const int* place), {
  Module.page.present(HEAPU8.subarray(pixels, pixels + width * height), width, height,
                      HEAP32.subarray(place / 4, place / 4 + 10));
});
EM_JS(int, kelmori_page_webgl, (), { return Module.page.webgl() ? 1 : 0; });
// Here slice makes a copy, where the other calls pass subarray views, so the tables stay intact
// when the caller reuses or frees its memory. The count is in 16-bit values, not bytes.
EM_JS(void, kelmori_page_look_tables, (const std::uint16_t* data, int count), {
  Module.page.lookTables(HEAPU16.slice(data / 2, data / 2 + count));
});
EM_JS(void, kelmori_page_look_changed, (const char* name), { Module.page.lookChanged(UTF8ToString(name)); });
// Passes the whole heap and an element index, so that the page can write its two results straight
// into the caller's array.
EM_JS(void, kelmori_page_canvas_size, (int* size), { Module.page.canvasSize(HEAP32, size / 4); });
EM_JS(double, kelmori_page_covered, (), { return Module.page.covered(); });
EM_JS(int, kelmori_page_audio_rate, (), { return Module.page.audioRate(); });
EM_JS(double, kelmori_page_audio_time, (), { return Module.page.audioTime(); });
EM_JS(void, kelmori_page_audio_play, (const std::int16_t* samples, int count, double first, double when), {
  Module.page.audioPlay(HEAP16.subarray(samples / 2, samples / 2 + count), first, when);
});
EM_JS(int, kelmori_page_audio_worklet, (), { return Module.page.audioWorklet() ? 1 : 0; });
// A null pointer becomes a JavaScript null rather than a view of address 0, and count is still
// passed, so a piece can have a length without sample data.
EM_JS(void, kelmori_page_audio_stream, (int restart, double origin, double first, const std::int16_t* samples, double count), {
  Module.page.audioStream(restart !== 0, origin, first,
                          samples ? HEAP16.subarray(samples / 2, samples / 2 + count) : null, count);
});
EM_JS(void, kelmori_page_audio_made, (const std::int16_t* samples, int count, double first, double when), {
  Module.page.audioMade(HEAP16.subarray(samples / 2, samples / 2 + count), first, when);
});
EM_JS(double, kelmori_page_audio_origin, (), { return Module.page.audioOrigin(); });
// clang-format on

namespace kelmori::page {

void sleep_until_woken() {
  kelmori_page_sleep(-1);
}

// The time goes through unchecked: a computed -1 would make the same call as sleep_until_woken().
void sleep_at_most(double ms) {
  kelmori_page_sleep(ms);
}

void yield() {
  kelmori_page_yield();
}

void rest(double ms) {
  kelmori_page_rest(ms);
}

void wake() {
  kelmori_page_wake();
}

std::string query() {
  char* text = kelmori_page_query();
  // The copy has to come before the free, since text points into the block being released.
  std::string copy(text);
  std::free(text);
  return copy;
}

void notice(const std::string& line) {
  kelmori_page_notice(line.c_str());
}

void want_sound(bool wanted) {
  kelmori_page_want_sound(wanted ? 1 : 0);
}

void embedded(bool on) {
  kelmori_page_embedded(on ? 1 : 0);
}

void started() {
  kelmori_page_started();
}

void ended(int exit_code) {
  kelmori_page_ended(exit_code);
}

void view_changed(const char* part, bool paused, const std::string& message) {
  kelmori_page_view_changed(part, paused ? 1 : 0, message.c_str());
}

void loop_changed(double a, double b) {
  kelmori_page_loop_changed(a, b);
}

void speed_changed(const std::string& speed) {
  kelmori_page_speed_changed(speed.c_str());
}

void download_picture(const std::string& name, const FrameView& picture) {
  kelmori_page_download_picture(name.c_str(), picture.pixels, picture.width, picture.height,
                                picture.aspect_x, picture.aspect_y);
}

void palette(const std::uint8_t* rgb) {
  kelmori_page_palette(rgb);
}

void present(const std::uint8_t* pixels, int width, int height, const Placement& placement) {
  // The order of these ten values is the contract with the page's present(). The array lives on
  // this stack frame, so it can be read only during the call.
  const int place[10] = {placement.canvas_w,    placement.canvas_h,   placement.x,
                         placement.y,           placement.w,          placement.h,
                         placement.prescale_x,  placement.prescale_y, placement.smooth ? 1 : 0,
                         placement.look ? 1 : 0};
  kelmori_page_present(pixels, width, height, place);
}

bool webgl() {
  return kelmori_page_webgl() != 0;
}

void look_tables(const std::uint16_t* data, int count) {
  kelmori_page_look_tables(data, count);
}

void look_changed(const char* name) {
  kelmori_page_look_changed(name);
}

void canvas_size(int& width, int& height) {
  // The zeros are what the caller gets if the page writes nothing.
  int size[2] = {0, 0};
  kelmori_page_canvas_size(size);
  width = size[0];
  height = size[1];
}

double covered() {
  const double share = kelmori_page_covered();
  // NaN fails the comparison and gives 0, as a negative share does; 1.3 is cut to 1.
  return share > 0 ? std::min(share, 1.0) : 0;  // what is no number, none
}

int audio_rate() {
  return kelmori_page_audio_rate();
}

AudioClock audio_clock() {
  // The page's script answers a time, -2 while it holds the context, -1 without one.
  const double seconds = kelmori_page_audio_time();
  // Zero counts as running, so a clock that has just started is not taken for a missing one.
  if (seconds >= 0) return {.state = AudioClock::State::Running, .seconds = seconds};
  if (seconds == -2) return {.state = AudioClock::State::Held};
  // Reached by -1, and by NaN too, which fails both comparisons above.
  return {};
}

void audio_play(const std::int16_t* samples, int count, std::int64_t first, double when) {
  // The sample number crosses as a double, which is exact up to 2^53: at 48000 samples a second,
  // thousands of years.
  kelmori_page_audio_play(samples, count, static_cast<double>(first), when);
}

bool audio_worklet() {
  return kelmori_page_audio_worklet() != 0;
}

// Both positions and the count are 64-bit here and cross as doubles; samples may be null.
void audio_stream(const StreamPiece& piece, const std::int16_t* samples, std::int64_t count) {
  kelmori_page_audio_stream(piece.restart ? 1 : 0, static_cast<double>(piece.origin),
                            static_cast<double>(piece.first), samples, static_cast<double>(count));
}

void audio_made(const std::int16_t* samples, int count, std::int64_t first, double when) {
  kelmori_page_audio_made(samples, count, static_cast<double>(first), when);
}

std::optional<std::int64_t> audio_origin() {
  // NaN while the worklet has not held the stream.
  const double origin = kelmori_page_audio_origin();
  // This test must stay ahead of the cast, because converting NaN to an integer is undefined in
  // C++.
  if (std::isnan(origin)) return std::nullopt;
  return static_cast<std::int64_t>(origin);
}

}  // namespace kelmori::page

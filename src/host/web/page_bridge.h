// SPDX-License-Identifier: MIT
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "runtime/frame_view.h"

// The calls between the C++ host and the page's own script (page.js), which keeps the
// canvas, the start screen, the buttons and the Web Audio context.
namespace kelmori::page {

// The program's side gives the page back to the browser until the page wakes it: at the next
// animation frame, a key, a gesture or a change of visibility.
void sleep_until_woken();
// The same, but woken at the latest after `ms` milliseconds.
void sleep_at_most(double ms);
// Gives the page back to the browser for one turn of its event loop, with no timer's delay.
void yield();
// Gives the page back to the browser for `ms` milliseconds, whatever wakes: a rest.
void rest(double ms);
// Wakes the program where it sleeps; nothing when it does not.
void wake();

// The address's query string ("?fps=30"), as the browser has it.
std::string query();
// A line for the start screen (shown as text, never as markup).
void notice(const std::string& line);
// Whether the gesture opens Web Audio (not with ?mute).
void want_sound(bool wanted);
// Whether the page is laid out for a frame (?embed).
void embedded(bool on);
// The program started, on the gesture.
void started();
// The program ended: the page offers to play again, saying so after a run-time error.
void ended(int exit_code);
// What is on view changed: the part ("blob"), whether the demo is paused, the program's
// message with its prompt (empty while there is none). The page shows and says it.
void view_changed(const char* part, bool paused, const std::string& message);

// The A-B loop's marks, in seconds (negative where one is not set): the bar shows them.
void loop_changed(double a, double b);

// The speed the demo plays at ("0.5", "1"): the page's speed control shows it.
void speed_changed(const std::string& speed);

// The browser downloads `picture` as a PNG file named `name`, as the recorder writes it.
void download_picture(const std::string& name, const FrameView& picture);

// The palette the pictures' colour indices stand for: 16 colours of red, green and blue.
void palette(const std::uint8_t* rgb);
// Hands a picture of `width` x `height` colour indices to the canvas: pre-scaled by whole
// factors, then shrunk into `picture` of a viewport of `canvas_w` x `canvas_h`, smoothly or
// not.
struct Placement {
  int canvas_w, canvas_h;
  int x, y, w, h;
  int prescale_x, prescale_y;
  bool smooth;
  // Drawn in WebGL by the look last handed over (look_tables), at the picture's size.
  bool look = false;
};
void present(const std::uint8_t* pixels, int width, int height, const Placement& placement);
// Whether the page's drawer has WebGL 2, which draws every look (else the 2D canvas).
bool webgl();
// A look worked out for one picture size, for the WebGL drawer: `count` whole numbers as
// web_presenter.cpp lays them out, the header, the colours, each column's taps and gains and
// each row's.
void look_tables(const std::uint16_t* data, int count);
// The look's name as the page's control shows it.
void look_changed(const char* name);
// The canvas's size in device pixels, as laid out now.
void canvas_size(int& width, int& height);
// How much of the picture's height, from its foot, the page's controls cover while they show
// over it (0 to 1; 0 while they stand below or beside it, or are hidden).
double covered();

// Web Audio: the context's sample rate, 0 when there is none.
int audio_rate();
// The context's clock: running, with its time in seconds; held by the page itself (suspended
// while the tab is hidden, or resuming), so that what is made now would go unheard; or
// absent (no context, or one the browser keeps from running).
struct AudioClock {
  enum class State { Absent, Held, Running };
  State state = State::Absent;
  double seconds = 0;
};
AudioClock audio_clock();
// Plays `count` samples, the stream's from sample `first` on, from `when` seconds of the
// context's time.
void audio_play(const std::int16_t* samples, int count, std::int64_t first, double when);

// Whether the page's tone worklet plays the samples, on the audio thread.
bool audio_worklet();
// A piece of the worklet's stream: from sample `first` on, `count` samples (silence where
// `samples` is null), replacing what it held from there on. Stream sample k plays at frame
// origin + k of the context's clock; a `restart` begins a new stream there, the old one
// dropped.
struct StreamPiece {
  bool restart = false;
  std::int64_t origin = 0;
  std::int64_t first = 0;
};
void audio_stream(const StreamPiece& piece, const std::int16_t* samples, std::int64_t count);
// The samples made with their music ticks, the stream's from sample `first` on, to sound at
// `when` seconds of the context's clock: what the page's tests look at (the worklet has them
// from the stream).
void audio_made(const std::int16_t* samples, int count, std::int64_t first, double when);
// Where the worklet last moved the stream's origin to, having run out of samples and held the
// stream; none for a stream it has not held.
std::optional<std::int64_t> audio_origin();

}  // namespace kelmori::page

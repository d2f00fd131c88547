// SPDX-License-Identifier: MIT
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "host/scaling/look.h"
#include "host/timeline/play_speed.h"
#include "host/virtual_time/virtual_machine.h"
#include "runtime/tone_synth.h"

namespace kelmori {

// What the command line asks for.
// A picture size in pixels.
struct PictureSize {
  int width = 0;
  int height = 0;
};

// How the terminal draws the picture where the command line says so (--colors, --format),
// rather than as the terminal is found to.
enum class TerminalColours { Detected, Full, Colours256, Colours16, Two };
enum class TerminalOutput { Detected, Symbols, Sixels, Kitty };

struct Options {
  bool help = false;
  bool version = false;
  std::optional<std::string> record;     // where to record, on virtual time
  std::optional<PictureSize> size;       // of a recorded video or picture, 4:3
  std::optional<std::int64_t> at;        // the moment of a recorded picture, in timer counts
  std::optional<std::string> from_text;  // --from as given, checked by check_moments()
  std::optional<std::int64_t> from;      // where the demo starts, in timer counts
  std::optional<std::int64_t> to;        // where a recording ends, in timer counts
  bool quiet = false;                    // no progress report while recording
  int fps = 60;                          // frames the emulated machine draws a second
  bool fps_given = false;                // --fps N: the window paces by it, not the display
  bool fps_max = false;                  // --fps max: the window lets the program draw freely
  bool terminal = false;                 // play in the terminal instead of a window
  TerminalColours terminal_colours = TerminalColours::Detected;  // --colors
  TerminalOutput terminal_output = TerminalOutput::Detected;     // --format
  bool fullscreen = false;                                       // the window starts full screen
  std::optional<PictureSize> window;                             // the window's size at start
  bool pixel_perfect = false;              // integer multiples of the native pixels, not 4:3
  Look look = Look::Sharp;                 // --look: the monitor the picture is shown as
  std::int64_t start_seconds = 12 * 3600;  // time of day at start, in seconds since midnight
  std::vector<ScriptedKey> keys;
  Speaker speaker = Speaker::Small;  // how the tone output sounds
  int volume = 100;                  // 0 to 100; 100 is a moderate level, -12 dBFS
  bool mute = false;                 // no sound at all
  PlaySpeed speed{};                 // --speed: the demo X times as fast, the tune at X tempo
  bool loop = false;                 // --loop: the demo starts again at its end
  std::string screenshot_dir;        // where the screenshot key saves (empty: the current one)

  // The tone output as these options ask for it; muted, it is silent at volume 0.
  ToneSettings tone() const;
  // The tone a real-time host makes: at --volume 0 at the full level, so that the volume keys
  // can raise it (the session sets the level heard).
  ToneSettings real_time_tone() const;
};

// Parses the arguments after the program name. Throws std::invalid_argument with a one-line
// message for anything it does not accept.
Options parse_options(const std::vector<std::string>& arguments);

// A moment given in seconds ("4.5"), in timer counts: nothing for what is not a number from 0
// to a year.
std::optional<std::int64_t> parse_seconds(const std::string& text);

// Parses "T:KEY,T:KEY": keys at virtual times in seconds, KEY being break, pause, space,
// enter or a single letter or digit.
std::vector<ScriptedKey> parse_key_script(const std::string& text);

}  // namespace kelmori

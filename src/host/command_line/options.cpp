// SPDX-License-Identifier: MIT
#include "host/command_line/options.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <stdexcept>

#include "host/command_line/record_target.h"
#include "host/command_line/video_size_check.h"
#include "runtime/timing.h"

namespace kelmori {
namespace {

[[noreturn]] void bad(const std::string& message) {
  throw std::invalid_argument(message);
}

int parse_int(const std::string& text, int low, int high, const std::string& option) {
  std::size_t used = 0;
  int value = 0;
  try {
    value = std::stoi(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  if (used == 0 || used != text.size() || value < low || value > high) {
    bad(option + " needs a whole number from " + std::to_string(low) + " to " +
        std::to_string(high) + ", not '" + text + "'");
  }
  return value;
}

std::int64_t parse_time_of_day(const std::string& text) {
  int h = 0, m = 0, s = 0;
  char extra = 0;
  if (std::sscanf(text.c_str(), "%2d:%2d:%2d%c", &h, &m, &s, &extra) != 3 || text.size() != 8 ||
      h > 23 || m > 59 || s > 59 || h < 0 || m < 0 || s < 0) {
    bad("--start-time needs a time of day as HH:MM:SS, not '" + text + "'");
  }
  return (h * 60 + m) * 60 + s;
}

// "WxH" at 4:3, from 160x120 to 3840x2880.
PictureSize parse_size(const std::string& text) {
  int width = 0, height = 0;
  char extra = 0;
  if (text.find_first_not_of("0123456789x") != std::string::npos ||
      std::sscanf(text.c_str(), "%5dx%5d%c", &width, &height, &extra) != 2 ||
      width * 3 != height * 4 || width < 160 || width > 3840) {
    bad("--size needs a 4:3 size from 160x120 to 3840x2880 such as 1440x1080, not '" + text + "'");
  }
  return {width, height};
}

// "WxH" of any shape, from 160x120 to 7680x4320.
PictureSize parse_window_size(const std::string& text) {
  int width = 0, height = 0;
  char extra = 0;
  if (text.find_first_not_of("0123456789x") != std::string::npos ||
      std::sscanf(text.c_str(), "%5dx%5d%c", &width, &height, &extra) != 2 || width < 160 ||
      height < 120 || width > 7680 || height > 4320) {
    bad("--window needs a size from 160x120 to 7680x4320 such as 1280x960, not '" + text + "'");
  }
  return {width, height};
}

std::int64_t parse_moment(const std::string& text, const std::string& option) {
  const std::optional<std::int64_t> counts = parse_seconds(text);
  if (!counts || *counts > 86400 * kTimerHz) {
    bad(option + " needs a virtual time in seconds such as 4.5, not '" + text + "'");
  }
  return *counts;
}

// The options that only make sense together.
void check_combination(const Options& options) {
  const RecordTarget target =
      options.record ? record_target(*options.record) : RecordTarget::Folder;
  if (target == RecordTarget::Picture && !options.at) {
    bad("--record FILE.png needs --at T, the moment of the picture in seconds");
  }
  if (options.at && target != RecordTarget::Picture) bad("--at goes with --record FILE.png");
  if (options.to && (!options.record || target == RecordTarget::Picture)) {
    bad("--to goes with --record of a folder, a video, a capture or a GIF");
  }
  if (options.to && *options.to == 0) bad("--to needs a moment after the start, such as 10");
  if (options.from_text && target == RecordTarget::Picture) {
    bad("--from is for the window, the terminal or a recording of a folder, a video, a capture "
        "or a GIF; a picture takes --at");
  }
  if (options.record &&
      (options.fps_max || options.fullscreen || options.window || options.pixel_perfect)) {
    bad("--fps max, --fullscreen, --window and --pixel-perfect are for playing the demo (the "
        "last three in the window), not --record");
  }
  if (options.terminal && options.record)
    bad("--terminal plays the demo; it does not go with --record");
  if (options.record && (options.terminal_colours != TerminalColours::Detected ||
                         options.terminal_output != TerminalOutput::Detected)) {
    bad("--colors and --format are for playing in the terminal, not --record");
  }
  if (options.terminal && (options.fullscreen || options.window || options.pixel_perfect)) {
    bad("--fullscreen, --window and --pixel-perfect are for the window, not --terminal");
  }
  const bool native_pixels = target == RecordTarget::Folder || target == RecordTarget::Avi ||
                             target == RecordTarget::Stream;
  if (options.size && !(options.record && !native_pixels)) {
    const std::string takers = "--size goes with --record FILE.mp4, .mkv, .webm, .gif or .png";
    if (!options.record) bad(takers + "; the window's size is --window");
    bad(takers +
        (target == RecordTarget::Avi      ? "; an .avi"
         : target == RecordTarget::Stream ? "; the stream on standard output"
                                          : "; a folder") +
        " keeps the native pixels");
  }
  if (options.record && is_video(target) && !native_pixels && target != RecordTarget::Gif) {
    check_video_size(target, options.size.value_or(kDefaultVideoSize), options.size.has_value(),
                     options.fps);
  }
}

TerminalColours parse_colours(const std::string& text) {
  if (text == "full") return TerminalColours::Full;
  if (text == "256") return TerminalColours::Colours256;
  if (text == "16") return TerminalColours::Colours16;
  if (text == "2") return TerminalColours::Two;
  bad("--colors needs full, 256, 16 or 2, not '" + text + "'");
}

TerminalOutput parse_output(const std::string& text) {
  if (text == "symbols") return TerminalOutput::Symbols;
  if (text == "sixels" || text == "sixel") return TerminalOutput::Sixels;
  if (text == "kitty") return TerminalOutput::Kitty;
  bad("--format needs symbols, sixels or kitty, not '" + text + "'");
}

Speaker parse_speaker(const std::string& text) {
  if (text == "small") return Speaker::Small;
  if (text == "raw") return Speaker::Raw;
  bad("--speaker needs small or raw, not '" + text + "'");
}

[[noreturn]] void bad_key(const std::string& item) {
  bad("--keys needs items like 4.5:break or 2:space (keys: break, pause, space, enter or a "
      "letter), not '" +
      item + "'");
}

ScriptedKey parse_key(const std::string& item) {
  const std::size_t colon = item.find(':');
  const auto fail = [&] { bad_key(item); };
  if (colon == std::string::npos) fail();
  const std::string when = item.substr(0, colon);
  std::string name = item.substr(colon + 1);
  const std::optional<std::int64_t> moment = parse_seconds(when);
  if (!moment || *moment > 86400 * kTimerHz) fail();
  const std::int64_t at = *moment;
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  if (name == "break") return {at, ScriptedKey::Kind::Break};
  if (name == "pause") return {at, ScriptedKey::Kind::Pause};
  if (name == "space") return {at, ScriptedKey::Kind::Character, ' '};
  if (name == "enter") return {at, ScriptedKey::Kind::Character, '\r'};
  if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0]))) {
    return {at, ScriptedKey::Kind::Character, item[colon + 1]};
  }
  bad_key(item);
}

}  // namespace

std::optional<std::int64_t> parse_seconds(const std::string& text) {
  double seconds = 0;
  std::size_t used = 0;
  try {
    seconds = std::stod(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  // No more than a year, so that the counts cannot overflow.
  if (used == 0 || used != text.size() || !(seconds >= 0) || seconds > 365 * 86400.0) {
    return std::nullopt;
  }
  return static_cast<std::int64_t>(std::llround(seconds * kTimerHz));
}

std::vector<ScriptedKey> parse_key_script(const std::string& text) {
  std::vector<ScriptedKey> keys;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t comma = std::min(text.find(',', start), text.size());
    keys.push_back(parse_key(text.substr(start, comma - start)));
    start = comma + 1;
  }
  std::stable_sort(keys.begin(), keys.end(),
                   [](const ScriptedKey& a, const ScriptedKey& b) { return a.at < b.at; });
  return keys;
}

Options parse_options(const std::vector<std::string>& arguments) {
  Options options;
  bool for_recorder_only = false;  // an option that means something on virtual time only
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    const auto value = [&]() -> const std::string& {
      if (i + 1 >= arguments.size()) bad(argument + " needs a value (see --help)");
      return arguments[++i];
    };
    if (argument == "--help" || argument == "-h") {
      options.help = true;
    } else if (argument == "--version") {
      options.version = true;
    } else if (argument == "--record") {
      options.record = value();
      if (options.record->empty()) bad("--record needs a folder or a file name");
    } else if (argument == "--size") {
      options.size = parse_size(value());
    } else if (argument == "--at") {
      options.at = parse_moment(value(), "--at");
    } else if (argument == "--from") {
      options.from_text = value();
    } else if (argument == "--to") {
      options.to = parse_moment(value(), "--to");
    } else if (argument == "--quiet" || argument == "-q") {
      options.quiet = true;
    } else if (argument == "--fps") {
      const std::string& fps = value();
      options.fps_max = fps == "max";
      if (!options.fps_max) options.fps = parse_int(fps, 1, 1000, "--fps");
      options.fps_given = true;
    } else if (argument == "--terminal") {
      options.terminal = true;
    } else if (argument == "--colors") {
      options.terminal_colours = parse_colours(value());
    } else if (argument == "--format") {
      options.terminal_output = parse_output(value());
    } else if (argument == "--fullscreen") {
      options.fullscreen = true;
    } else if (argument == "--window") {
      options.window = parse_window_size(value());
    } else if (argument == "--pixel-perfect") {
      options.pixel_perfect = true;
    } else if (argument == "--start-time") {
      options.start_seconds = parse_time_of_day(value());
      for_recorder_only = true;
    } else if (argument == "--keys") {
      options.keys = parse_key_script(value());
      for_recorder_only = true;
    } else if (argument == "--speaker") {
      options.speaker = parse_speaker(value());
    } else if (argument == "--volume") {
      options.volume = parse_int(value(), 0, 100, "--volume");
    } else if (argument == "--mute") {
      options.mute = true;
    } else {
      bad("unknown option '" + argument + "' (see --help)");
    }
  }
  if (for_recorder_only && !options.record && !options.help && !options.version) {
    bad("--start-time and --keys go with --record; the window follows the real clock and keys");
  }
  check_combination(options);
  if (options.record && record_target(*options.record) == RecordTarget::Gif && !options.fps_given) {
    options.fps = 50;  // the most a GIF holds: see gif_timing.h
  }
  return options;
}

ToneSettings Options::tone() const {
  return {.speaker = speaker, .volume = mute ? 0 : volume};
}

// Made from the manual page when the build is configured (tools/man_to_help.py).
std::string usage_text() {
  return
#include "usage_text.inc"
      ;
}

}  // namespace kelmori

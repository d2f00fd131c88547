// SPDX-License-Identifier: MIT
#pragma once
// The one table of the command line's options: each option once, with what it takes, where it
// applies and the field it fills. The parser, the checks of what goes together, the page's
// query, the help and `kelmori-tables options` are all read from it; the manual page's
// OPTIONS section has an entry for each of its forms and no other (a test holds the two
// together). Adding an option is a row here, its id, and its entry in docs/kelmori.1.in.
#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "host/command_line/options.h"

namespace kelmori {

// Where an option can apply: the ways of playing, and each kind of recording (as
// record_target() tells them apart).
enum class Place { Window, Terminal, Page, Folder, Mp4, Matroska, WebM, Avi, Stream, Gif, Picture };

// A set of places.
class Places {
 public:
  constexpr Places() = default;
  constexpr Places(Place place) : m_bits(1u << static_cast<unsigned>(place)) {}
  constexpr Places operator|(Places other) const { return from_bits(m_bits | other.m_bits); }
  constexpr Places operator&(Places other) const { return from_bits(m_bits & other.m_bits); }
  constexpr bool has(Place place) const { return (m_bits & Places(place).m_bits) != 0; }
  constexpr bool empty() const { return m_bits == 0; }
  friend constexpr bool operator==(Places, Places) = default;

 private:
  static constexpr Places from_bits(unsigned bits) {
    Places places;
    places.m_bits = bits;
    return places;
  }
  unsigned m_bits = 0;
};

constexpr Places operator|(Place a, Places b) {
  return b | a;
}

inline constexpr Places kPlaying = Places(Place::Window) | Place::Terminal | Place::Page;
inline constexpr Places kVideoFiles = Places(Place::Mp4) | Place::Matroska | Place::WebM;
// The lossless capture, in a file or as a stream on standard output.
inline constexpr Places kCaptures = Places(Place::Avi) | Place::Stream;
inline constexpr Places kRecording =
    kVideoFiles | kCaptures | Place::Folder | Place::Gif | Place::Picture;
inline constexpr Places kEverywhere = kPlaying | kRecording;
// Where the program's command line runs: all but the page.
inline constexpr Places kCommandLine = Places(Place::Window) | Place::Terminal | kRecording;
// Where there is sound: a GIF and a picture have none.
inline constexpr Places kWithSound = kPlaying | Place::Folder | kVideoFiles | kCaptures;

// How an option's value is read.
enum class OptionKind {
  Flag,       // no value
  Whole,      // a whole number from `least` to `most` (or the word in `choices`)
  Choice,     // one of the words in `choices`
  Size,       // WxH, from `smallest` to `largest`, 4:3 where `four_by_three`
  Moment,     // seconds of the demo's virtual time
  TimeOfDay,  // HH:MM:SS
  KeyScript,  // T:KEY,...
  Path,       // a folder or a file
  Factor,     // how many times as fast: a decimal fraction from 1/4 to 4
};

// The options by name in the code; their order means nothing.
enum class Option {
  Record,
  At,
  To,
  From,
  Size,
  Quiet,
  Fps,
  Terminal,
  Colors,
  Format,
  Fullscreen,
  Window,
  PixelPerfect,
  Look,
  StartTime,
  Keys,
  Speaker,
  Volume,
  Mute,
  Speed,
  Loop,
  ScreenshotDir,
  Help,
  Version,
};

// One way of giving an option, as the help writes its value ("N", "max", "FILE.png"; nothing
// for a flag), and where it applies. The manual page has an entry for each.
struct OptionForm {
  std::string_view value = {};
  Places places = {};
};

inline constexpr std::size_t kMostForms = 6;

struct OptionRow {
  Option id = {};
  std::string_view name = {};   // "--fps"
  std::string_view alias = {};  // "-q", or nothing
  OptionKind kind = {};
  std::array<OptionForm, kMostForms> forms = {};  // the first ones; the rest have no places
  std::string_view field = {};                    // what it fills in Options
  std::string_view default_value = {};            // as the manual page says it, where it has one
  // Whole: the range; Choice: the words, '|' between them (Whole: a word it takes besides).
  std::int64_t least = 0;
  std::int64_t most = 0;
  std::string_view choices = {};
  // Size: the range, the shape and an example.
  PictureSize smallest = {};
  PictureSize largest = {};
  bool four_by_three = false;
  std::string_view example = {};
  // The page's query parameter of the same meaning, or nothing.
  std::string_view page_name = {};
  // What the page says it keeps when a flag's value is refused.
  std::string_view page_keeps = {};
  // Given where it does nothing (outside its places), it is taken all the same.
  bool harmless_elsewhere = false;
  // Reads the value (nothing for a flag) into the options; throws std::invalid_argument with a
  // line that names the option for a value it does not take.
  void (*fill)(Options&, const OptionRow&, const std::string&) = nullptr;
  // The line for a run at `run` where no form given applies; nothing where the form's places
  // are all it needs to say ("--at goes with --record FILE.png").
  std::string (*elsewhere)(Places run) = nullptr;

  // Where any of its forms applies.
  constexpr Places places() const {
    Places all;
    for (const OptionForm& form : forms) all = all | form.places;
    return all;
  }
};

// The values, read as the row says; each throws std::invalid_argument with the option's line.
int whole_value(const OptionRow& row, const std::string& text);
std::size_t choice_value(const OptionRow& row, const std::string& text);
PictureSize size_value(const OptionRow& row, const std::string& text);
std::int64_t moment_value(const OptionRow& row, const std::string& text);
std::int64_t time_of_day_value(const OptionRow& row, const std::string& text);

// An option's long name, for the lines that name it.
std::string option_name(Option id);
const OptionRow& option_row(Option id);
// The row of a name or alias as given on the command line, or nothing.
const OptionRow* find_option(std::string_view given);
// The form that applies at `place`; the first where none does.
const OptionForm& form_at(const OptionRow& row, Place place);
// The form a value was given in: the one it spells ("max"), else the first.
const OptionForm& form_given(const OptionRow& row, const std::string& value);
// "a whole number from 1 to 1000", "small or raw": what a value must be.
std::string value_needs(const OptionRow& row);
// "1 to 1000", "160x120 to 3840x2880": a Whole's or a Size's range, as the manual writes it.
std::string range_text(const OptionRow& row);
// "a, b and c" ("a or b" with `last` "or").
std::string listed(const std::vector<std::string>& items, std::string_view last = "and");
// Where a place is written: "window", "mp4", ...
std::string_view place_name(Place place);
inline constexpr std::array kPlaces{Place::Window, Place::Terminal, Place::Page,   Place::Folder,
                                    Place::Mp4,    Place::Matroska, Place::WebM,   Place::Avi,
                                    Place::Stream, Place::Gif,      Place::Picture};

namespace option_lines {
// The lines shared by a few options that go elsewhere together.
std::string for_playing(Places run);
std::string for_the_terminal(Places run);
std::string for_recording(Places run);
std::string size_elsewhere(Places run);
std::string look_elsewhere(Places run);
std::string for_the_player(Places run);
}  // namespace option_lines

inline constexpr std::array kOptionTable{
    OptionRow{
        .id = Option::Record,
        .name = "--record",
        .kind = OptionKind::Path,
        .forms = {{{"DIR", Place::Folder},
                   {"FILE.mp4", kVideoFiles},
                   {"FILE.avi", Place::Avi},
                   {"-", Place::Stream},
                   {"FILE.gif", Place::Gif},
                   {"FILE.png", Place::Picture}}},
        .field = "record",
        .fill =
            [](Options& o, const OptionRow& row, const std::string& value) {
              if (value.empty()) {
                throw std::invalid_argument(std::string(row.name) + " needs " + value_needs(row));
              }
              o.record = value;
            },
    },
    OptionRow{
        .id = Option::At,
        .name = "--at",
        .kind = OptionKind::Moment,
        .forms = {{{"T", Place::Picture}}},
        .field = "at",
        .fill = [](Options& o, const OptionRow& row,
                   const std::string& value) { o.at = moment_value(row, value); },
    },
    OptionRow{
        .id = Option::To,
        .name = "--to",
        .kind = OptionKind::Moment,
        .forms = {{{"T", Place::Folder | kVideoFiles | kCaptures | Place::Gif}}},
        .field = "to",
        .fill = [](Options& o, const OptionRow& row,
                   const std::string& value) { o.to = moment_value(row, value); },
        .elsewhere =
            [](Places) {
              return option_name(Option::To) + " goes with " + option_name(Option::Record) +
                     " of a folder, a video, a capture or a GIF";
            },
    },
    OptionRow{
        .id = Option::From,
        .name = "--from",
        .kind = OptionKind::Moment,
        .forms = {{{"T", kPlaying | Place::Folder | kVideoFiles | kCaptures | Place::Gif}}},
        .field = "from_text",
        .page_name = "t",
        // Checked against the run, which the other options describe (moment_check.h).
        .fill = [](Options& o, const OptionRow&, const std::string& value) { o.from_text = value; },
        .elsewhere =
            [](Places) {
              return option_name(Option::From) +
                     " is for the window, the terminal or a recording of a folder, a video, a "
                     "capture or a GIF; a picture takes " +
                     option_name(Option::At);
            },
    },
    OptionRow{
        .id = Option::Size,
        .name = "--size",
        .kind = OptionKind::Size,
        .forms = {{{"WxH", kVideoFiles | Place::Gif | Place::Picture}}},
        .field = "size",
        .smallest = {160, 120},
        .largest = {3840, 2880},
        .four_by_three = true,
        .example = "1440x1080",
        .fill = [](Options& o, const OptionRow& row,
                   const std::string& value) { o.size = size_value(row, value); },
        .elsewhere = option_lines::size_elsewhere,
    },
    OptionRow{
        .id = Option::Quiet,
        .name = "--quiet",
        .alias = "-q",
        .kind = OptionKind::Flag,
        .forms = {{{"", kRecording}}},
        .field = "quiet",
        .harmless_elsewhere = true,
        .fill = [](Options& o, const OptionRow&, const std::string&) { o.quiet = true; },
    },
    OptionRow{
        .id = Option::Fps,
        .name = "--fps",
        .kind = OptionKind::Whole,
        .forms = {{{"N", kEverywhere}, {"max", kPlaying}}},
        .field = "fps, fps_given, fps_max",
        .default_value = "60",
        .least = 1,
        .most = 1000,
        .choices = "max",
        .page_name = "fps",
        .fill =
            [](Options& o, const OptionRow& row, const std::string& value) {
              o.fps_max = value == row.choices;
              if (!o.fps_max) o.fps = whole_value(row, value);
              o.fps_given = true;
            },
        .elsewhere = option_lines::for_playing,
    },
    OptionRow{
        .id = Option::Terminal,
        .name = "--terminal",
        .kind = OptionKind::Flag,
        .forms = {{{"", Place::Terminal}}},
        .field = "terminal",
        .fill = [](Options& o, const OptionRow&, const std::string&) { o.terminal = true; },
        .elsewhere =
            [](Places) {
              return option_name(Option::Terminal) + " plays the demo; it does not go with " +
                     option_name(Option::Record);
            },
    },
    OptionRow{
        .id = Option::Colors,
        .name = "--colors",
        .kind = OptionKind::Choice,
        .forms = {{{"full|256|16|2", Place::Terminal}}},
        .field = "terminal_colours",
        .choices = "full|256|16|2",
        .fill =
            [](Options& o, const OptionRow& row, const std::string& value) {
              constexpr std::array kColours{TerminalColours::Full, TerminalColours::Colours256,
                                            TerminalColours::Colours16, TerminalColours::Two};
              o.terminal_colours = kColours.at(choice_value(row, value));
            },
        .elsewhere = option_lines::for_the_terminal,
    },
    OptionRow{
        .id = Option::Format,
        .name = "--format",
        .kind = OptionKind::Choice,
        .forms = {{{"symbols|sixels|kitty", Place::Terminal}}},
        .field = "terminal_output",
        .choices = "symbols|sixels|kitty",
        .fill =
            [](Options& o, const OptionRow& row, const std::string& value) {
              constexpr std::array kOutputs{TerminalOutput::Symbols, TerminalOutput::Sixels,
                                            TerminalOutput::Kitty};
              // "sixel" as well, as the terminals' own documents write it.
              o.terminal_output =
                  value == "sixel" ? TerminalOutput::Sixels : kOutputs.at(choice_value(row, value));
            },
        .elsewhere = option_lines::for_the_terminal,
    },
    OptionRow{
        .id = Option::Fullscreen,
        .name = "--fullscreen",
        .kind = OptionKind::Flag,
        .forms = {{{"", Place::Window}}},
        .field = "fullscreen",
        .fill = [](Options& o, const OptionRow&, const std::string&) { o.fullscreen = true; },
        .elsewhere = option_lines::for_playing,
    },
    OptionRow{
        .id = Option::Window,
        .name = "--window",
        .kind = OptionKind::Size,
        .forms = {{{"WxH", Place::Window}}},
        .field = "window",
        .smallest = {160, 120},
        .largest = {7680, 4320},
        .example = "1280x960",
        .fill = [](Options& o, const OptionRow& row,
                   const std::string& value) { o.window = size_value(row, value); },
        .elsewhere = option_lines::for_playing,
    },
    OptionRow{
        .id = Option::PixelPerfect,
        .name = "--pixel-perfect",
        .kind = OptionKind::Flag,
        .forms = {{{"", Place::Window}}},
        .field = "pixel_perfect",
        .fill = [](Options& o, const OptionRow&, const std::string&) { o.pixel_perfect = true; },
        .elsewhere = option_lines::for_playing,
    },
    OptionRow{
        .id = Option::Look,
        .name = "--look",
        .kind = OptionKind::Choice,
        .forms = {{{"sharp|crt|green|amber|white",
                    kPlaying | kVideoFiles | Place::Gif | Place::Picture}}},
        .field = "look",
        .default_value = "sharp",
        .choices = "sharp|crt|green|amber|white",  // in the order of kLooks
        .page_name = "look",
        .fill = [](Options& o, const OptionRow& row,
                   const std::string& value) { o.look = kLooks.at(choice_value(row, value)); },
        .elsewhere = option_lines::look_elsewhere,
    },
    OptionRow{
        .id = Option::StartTime,
        .name = "--start-time",
        .kind = OptionKind::TimeOfDay,
        .forms = {{{"HH:MM:SS", kRecording}}},
        .field = "start_seconds",
        .default_value = "12:00:00",
        .fill = [](Options& o, const OptionRow& row,
                   const std::string& value) { o.start_seconds = time_of_day_value(row, value); },
        .elsewhere = option_lines::for_recording,
    },
    OptionRow{
        .id = Option::Keys,
        .name = "--keys",
        .kind = OptionKind::KeyScript,
        .forms = {{{"T:KEY,...", kRecording}}},
        .field = "keys",
        .fill = [](Options& o, const OptionRow&,
                   const std::string& value) { o.keys = parse_key_script(value); },
        .elsewhere = option_lines::for_recording,
    },
    OptionRow{
        .id = Option::Speaker,
        .name = "--speaker",
        .kind = OptionKind::Choice,
        .forms = {{{"small|raw", kWithSound}}},
        .field = "speaker",
        .default_value = "small",
        .choices = "small|raw",
        .page_name = "speaker",
        .harmless_elsewhere = true,
        .fill =
            [](Options& o, const OptionRow& row, const std::string& value) {
              constexpr std::array kSpeakers{Speaker::Small, Speaker::Raw};
              o.speaker = kSpeakers.at(choice_value(row, value));
            },
    },
    OptionRow{
        .id = Option::Volume,
        .name = "--volume",
        .kind = OptionKind::Whole,
        .forms = {{{"N", kWithSound}}},
        .field = "volume",
        .default_value = "100",
        .least = 0,
        .most = 100,
        .page_name = "volume",
        .harmless_elsewhere = true,
        .fill = [](Options& o, const OptionRow& row,
                   const std::string& value) { o.volume = whole_value(row, value); },
    },
    OptionRow{
        .id = Option::Mute,
        .name = "--mute",
        .kind = OptionKind::Flag,
        .forms = {{{"", kWithSound}}},
        .field = "mute",
        .page_name = "mute",
        .page_keeps = "the sound stays on",
        .harmless_elsewhere = true,
        .fill = [](Options& o, const OptionRow&, const std::string&) { o.mute = true; },
    },
    OptionRow{
        .id = Option::Speed,
        .name = "--speed",
        .kind = OptionKind::Factor,
        // A picture at --at is the same at any speed.
        .forms = {{{"X", kPlaying | Place::Folder | kVideoFiles | kCaptures | Place::Gif}}},
        .field = "speed",
        .default_value = "1",
        .page_name = "speed",
        .harmless_elsewhere = true,
        .fill =
            [](Options& o, const OptionRow& row, const std::string& value) {
              const std::optional<PlaySpeed> speed = PlaySpeed::parse(value);
              if (!speed) {
                throw std::invalid_argument(std::string(row.name) + " needs " +
                                            value_needs(row) + ", not '" + value + "'");
              }
              o.speed = *speed;
            },
    },
    OptionRow{
        .id = Option::Loop,
        .name = "--loop",
        .kind = OptionKind::Flag,
        .forms = {{{"", kPlaying}}},
        .field = "loop",
        .page_name = "loop",
        .page_keeps = "the demo plays once",
        .fill = [](Options& o, const OptionRow&, const std::string&) { o.loop = true; },
        .elsewhere = option_lines::for_the_player,
    },
    OptionRow{
        .id = Option::ScreenshotDir,
        .name = "--screenshot-dir",
        .kind = OptionKind::Path,
        // On the page the browser keeps the downloads.
        .forms = {{{"DIR", Places(Place::Window) | Place::Terminal}}},
        .field = "screenshot_dir",
        .fill =
            [](Options& o, const OptionRow& row, const std::string& value) {
              if (value.empty())
                throw std::invalid_argument(std::string(row.name) + " needs a folder");
              o.screenshot_dir = value;
            },
        .elsewhere = option_lines::for_the_player,
    },
    OptionRow{
        .id = Option::Help,
        .name = "--help",
        .alias = "-h",
        .kind = OptionKind::Flag,
        .forms = {{{"", kCommandLine}}},
        .field = "help",
        .fill = [](Options& o, const OptionRow&, const std::string&) { o.help = true; },
    },
    OptionRow{
        .id = Option::Version,
        .name = "--version",
        .kind = OptionKind::Flag,
        .forms = {{{"", kCommandLine}}},
        .field = "version",
        .fill = [](Options& o, const OptionRow&, const std::string&) { o.version = true; },
    },
};

}  // namespace kelmori

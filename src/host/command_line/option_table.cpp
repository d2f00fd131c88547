// SPDX-License-Identifier: MIT
#include "host/command_line/option_table.h"

#include <cstdio>

#include "host/command_line/record_target.h"
#include "runtime/timing.h"

namespace kelmori {
namespace {

// Shared by the value readers below, so a bad value reads the same for each kind: `--volume 200`
// gives "--volume needs a whole number from 0 to 100, not '200'". Being [[noreturn]], it lets a
// caller such as choice_value() end on it without a return.
[[noreturn]] void refuse(const OptionRow& row, const std::string& text) {
  throw std::invalid_argument(std::string(row.name) + " needs " + value_needs(row) + ", not '" +
                              text + "'");
}

std::vector<std::string> words(std::string_view choices) {
  std::vector<std::string> out;
  // `<=` rather than `<`, so that an empty string still gives one empty word. For "small|raw" the
  // bar is at 5 and the next start is 6; there find() fails, min() turns that into the length 9,
  // and a start of 10 ends the loop.
  for (std::size_t start = 0; start <= choices.size();) {
    const std::size_t bar = std::min(choices.find('|', start), choices.size());
    out.emplace_back(choices.substr(start, bar - start));
    start = bar + 1;
  }
  return out;
}

std::string size_text(PictureSize size) {
  return std::to_string(size.width) + "x" + std::to_string(size.height);
}

// Each option once in the table, and its id: the lookups by id scan for it.
constexpr bool each_option_once() {
  for (std::size_t i = 0; i < kOptionTable.size(); ++i) {
    for (std::size_t j = i + 1; j < kOptionTable.size(); ++j) {
      const OptionRow& a = kOptionTable[i];
      const OptionRow& b = kOptionTable[j];
      // Many rows leave the alias or page name empty, so two empty ones do not count as a clash.
      if (a.id == b.id || a.name == b.name || (!a.alias.empty() && a.alias == b.alias) ||
          (!a.page_name.empty() && a.page_name == b.page_name)) {
        return false;
      }
    }
  }
  return true;
}
static_assert(each_option_once(), "an option's id, name, alias or page name is in two rows");

}  // namespace

const OptionRow& option_row(Option id) {
  for (const OptionRow& row : kOptionTable) {
    if (row.id == id) return row;
  }
  // The static_assert above rules out doubled rows but not an id that has none; that shows up only
  // here, at run time.
  throw std::logic_error("an option without a row in the option table");
}

std::string option_name(Option id) {
  return std::string(option_row(id).name);
}

const OptionRow* find_option(std::string_view given) {
  for (const OptionRow& row : kOptionTable) {
    // Without the test for an empty alias, an empty argument would match the first row that has
    // none.
    if (given == row.name || (!row.alias.empty() && given == row.alias)) return &row;
  }
  return nullptr;
}

// The order of a row's forms decides: for `--fps` in the window both "N" and "max" apply, and "N"
// is returned because it stands first.
const OptionForm& form_at(const OptionRow& row, Place place) {
  for (const OptionForm& form : row.forms) {
    if (form.places.has(place)) return form;
  }
  return row.forms.front();
}

const OptionForm& form_given(const OptionRow& row, const std::string& value) {
  for (const OptionForm& form : row.forms) {
    // The unused forms at the end of the array have an empty value and no places; the places test
    // keeps an empty `value` from matching one of them.
    if (!form.places.empty() && form.value == value) return form;
  }
  return row.forms.front();
}

std::string listed(const std::vector<std::string>& items, std::string_view last) {
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i) {
    // The joining word goes before the last item only: three items give "a, b or c", two give "a
    // or b", one stands alone and none gives an empty text.
    if (i > 0) text += i + 1 == items.size() ? " " + std::string(last) + " " : ", ";
    text += items[i];
  }
  return text;
}

std::string range_text(const OptionRow& row) {
  if (row.kind == OptionKind::Whole) {
    return std::to_string(row.least) + " to " + std::to_string(row.most);
  }
  if (row.kind == OptionKind::Size)
    return size_text(row.smallest) + " to " + size_text(row.largest);
  return "";
}

std::string value_needs(const OptionRow& row) {
  switch (row.kind) {
    case OptionKind::Whole:
      return "a whole number from " + range_text(row);
    case OptionKind::Choice:
      return listed(words(row.choices), "or");
    case OptionKind::Size:
      return std::string(row.four_by_three ? "a 4:3 size" : "a size") + " from " + range_text(row) +
             " such as " + std::string(row.example);
    case OptionKind::Moment:
      return "a virtual time in seconds such as 4.5";
    case OptionKind::TimeOfDay:
      return "a time of day as " + std::string(row.forms.front().value);
    case OptionKind::KeyScript:
      return "items like 4.5:break or 2:space (keys: break, pause, space, enter or a letter)";
    case OptionKind::Path:
      return "a folder or a file name";
    case OptionKind::Factor:
      return "a speed from 0.25 to 4 such as 0.5";
    case OptionKind::Flag:
      break;
  }
  return "";
}

int whole_value(const OptionRow& row, const std::string& text) {
  std::size_t used = 0;
  long long value = 0;
  try {
    value = std::stoll(text, &used);
  } catch (const std::exception&) {
    // std::stoll throws both for text without a number and for one too large for a long long;
    // either way 0 marks it for the refusal below.
    used = 0;
  }
  // `used` short of the whole text refuses trailing characters, as in "30x". The range is tested
  // on the long long, before the cast to int can cut anything off.
  if (used == 0 || used != text.size() || value < row.least || value > row.most) {
    refuse(row, text);
  }
  return static_cast<int>(value);
}

// Returns the word's position in `row.choices`, which the rows' `fill` functions use as an index
// into their own arrays, so the two orders must agree: "raw" in "small|raw" gives 1, the place of
// Speaker::Raw.
std::size_t choice_value(const OptionRow& row, const std::string& text) {
  const std::vector<std::string> choices = words(row.choices);
  for (std::size_t i = 0; i < choices.size(); ++i) {
    if (choices[i] == text) return i;
  }
  refuse(row, text);
}

PictureSize size_value(const OptionRow& row, const std::string& text) {
  int width = 0, height = 0;
  char extra = 0;
  // The character test comes first because %d alone would take blanks and signs. Five digits at
  // most keep the products far from overflow, and `extra` makes the count 3 when anything follows
  // the height. "1440x1080" passes as 4:3, since 1440 * 3 and 1080 * 4 are both 4320.
  if (text.find_first_not_of("0123456789x") != std::string::npos ||
      std::sscanf(text.c_str(), "%5dx%5d%c", &width, &height, &extra) != 2 ||
      (row.four_by_three && width * 3 != height * 4) || width < row.smallest.width ||
      height < row.smallest.height || width > row.largest.width || height > row.largest.height) {
    refuse(row, text);
  }
  return {width, height};
}

std::int64_t moment_value(const OptionRow& row, const std::string& text) {
  // No later than a day: the run is about a minute, and the counts stay far from overflow.
  const std::optional<std::int64_t> counts = parse_seconds(text);
  if (!counts || *counts > 86400 * kTimerHz) refuse(row, text);
  return *counts;
}

std::int64_t time_of_day_value(const OptionRow& row, const std::string& text) {
  int h = 0, m = 0, s = 0;
  char extra = 0;
  // The length test refuses "1:2:3", which sscanf would match in full; the tests below zero are
  // needed because %2d also reads "-1".
  if (std::sscanf(text.c_str(), "%2d:%2d:%2d%c", &h, &m, &s, &extra) != 3 || text.size() != 8 ||
      h > 23 || m > 59 || s > 59 || h < 0 || m < 0 || s < 0) {
    refuse(row, text);
  }
  // Seconds since midnight: "12:00:00" gives 43200, and the greatest value is 86399.
  return (h * 60 + m) * 60 + s;
}

std::string_view place_name(Place place) {
  switch (place) {
    case Place::Window:
      return "window";
    case Place::Terminal:
      return "terminal";
    case Place::Page:
      return "page";
    case Place::Folder:
      return "folder";
    case Place::Mp4:
      return "mp4";
    case Place::Matroska:
      return "mkv";
    case Place::WebM:
      return "webm";
    case Place::Avi:
      return "avi";
    case Place::Stream:
      return "stream";
    case Place::Gif:
      return "gif";
    case Place::Picture:
      return "png";
  }
  return "";
}

namespace option_lines {

std::string for_playing(Places run) {
  const std::string window_only = option_name(Option::Fullscreen) + ", " +
                                  option_name(Option::Window) + " and " +
                                  option_name(Option::PixelPerfect);
  // No recording place in `run` means the demo is being played, so the line speaks of the terminal
  // and leaves out `--fps max`, which applies to all playing.
  if ((run & kRecording).empty()) {
    return window_only + " are for the window, not " + option_name(Option::Terminal);
  }
  return option_name(Option::Fps) + " " + std::string(option_row(Option::Fps).choices) + ", " +
         window_only + " are for playing the demo (the last three in the window), not " +
         option_name(Option::Record);
}

std::string look_elsewhere(Places run) {
  // The places `--look` leaves out are the folder, the .avi and the stream, so whatever is not a
  // folder here is a capture.
  return option_name(Option::Look) + " is for playing, a video, a GIF or a picture; " +
         (run.has(Place::Folder) ? "a folder of frames" : "a capture") +
         " keeps the native pixels, as an emulator captures them";
}

std::string for_the_terminal(Places) {
  return option_name(Option::Colors) + " and " + option_name(Option::Format) +
         " are for playing in the terminal, not " + option_name(Option::Record);
}

std::string for_recording(Places) {
  return option_name(Option::StartTime) + " and " + option_name(Option::Keys) + " go with " +
         option_name(Option::Record) + "; the window follows the real clock and keys";
}

std::string size_elsewhere(Places run) {
  const std::string takers = option_name(Option::Size) + " goes with " +
                             option_name(Option::Record) + " FILE.mp4, .mkv, .webm, .gif or .png";
  if ((run & kRecording).empty())
    return takers + "; the window's size is " + option_name(Option::Window);
  // Only reached for a recording that `--size` does not cover: an .avi, the stream or, as the
  // remaining case, a folder.
  const std::string keeper = run.has(Place::Avi) ? "an .avi"
                             : run.has(Place::Stream)
                                 ? "the stream on " + std::string(kStandardOutputText)
                                 : "a folder";
  return takers + "; " + keeper + " keeps the native pixels";
}

std::string for_the_player(Places) {
  return option_name(Option::Loop) + " and " + option_name(Option::ScreenshotDir) +
         " are for playing the demo, not " + option_name(Option::Record);
}

}  // namespace option_lines
}  // namespace kelmori

// SPDX-License-Identifier: MIT
#include "host/command_line/options.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <stdexcept>

#include "host/command_line/option_table.h"
#include "host/command_line/record_target.h"
#include "host/command_line/video_size_check.h"
#include "runtime/timing.h"

namespace kelmori {
namespace {

// Turns the arguments into an Options in two stages. parse_options finds each argument's row in
// the option table, lets the row fill the options and notes the form its value took; only then
// does check_combination judge the options together. The wait is needed because the run's place
// follows from --record and --terminal, which may stand anywhere among the arguments. Refusals
// made here leave as std::invalid_argument, whose text main prints before it returns 2.
[[noreturn]] void bad(const std::string& message) {
  throw std::invalid_argument(message);
}

// An option as given, and the form its value took.
struct Given {
  // Neither pointer is owned; both have to stay valid until check_combination has gone through the
  // list.
  const OptionRow* row;
  const OptionForm* form;
};

// Where a run of these options plays or what it records: the window (or, where no window
// opens, the terminal), the terminal, or the target of --record.
Places run_places(const Options& options) {
  if (!options.record) {
    // The | binds tighter than ?:, so it belongs to the window branch alone. Without --terminal
    // the run counts as both places, because main falls back to the terminal when no window opens.
    return options.terminal ? Places(Place::Terminal) : Places(Place::Window) | Place::Terminal;
  }
  switch (record_target(*options.record)) {
    case RecordTarget::Folder:
      return Place::Folder;
    case RecordTarget::Mp4:
      return Place::Mp4;
    case RecordTarget::Matroska:
      return Place::Matroska;
    case RecordTarget::WebM:
      return Place::WebM;
    case RecordTarget::Avi:
      return Place::Avi;
    case RecordTarget::Gif:
      return Place::Gif;
    case RecordTarget::Picture:
      return Place::Picture;
    case RecordTarget::Stream:
      return Place::Stream;
  }
  return {};
}

// "--record FILE.png": the forms of --record that `places` take.
std::string record_forms(Places places) {
  std::vector<std::string> forms;
  for (const OptionForm& form : option_row(Option::Record).forms) {
    if (!(form.places & places).empty()) forms.emplace_back(form.value);
  }
  return option_name(Option::Record) + " " + listed(forms, "or");
}

// The line for an option given where none of its forms applies.
std::string elsewhere(const OptionRow& row, Places run) {
  if (row.elsewhere != nullptr) return row.elsewhere(run);
  return std::string(row.name) + " goes with " + record_forms(row.places());
}

// Where a look needs more than the place it is given for has.
void check_look(const Options& options, Places run) {
  if (options.look == Look::Sharp) return;
  const std::string look = option_name(Option::Look) + " " + look_name(options.look);
  const bool mono = look_parameters(options.look).mono;
  const std::string mono_looks = option_name(Option::Look) + " green, amber or white";
  if (run == Places(Place::Picture) && !options.size) {
    bad(look + " with a picture needs " + option_name(Option::Size) + ", such as " +
        option_name(Option::Size) +
        " 1440x1080: the native pixels leave no room for a monitor's "
        "look");
  }
  if (run == Places(Place::Gif) && !mono) {
    bad(look + " needs more than a GIF's 16 colours; a GIF takes " + mono_looks);
  }
  // Equality, not overlap: a run without --terminal is Window and Terminal together and is not
  // held to this limit.
  if (run == Places(Place::Terminal) && !mono) {
    bad(look + " draws scan lines, which a terminal's cells cannot show; the terminal takes " +
        mono_looks);
  }
}

// The options that only make sense together: each where it applies, in the order given.
void check_combination(const Options& options, const std::vector<Given>& given) {
  const Places run = run_places(options);
  if (run == Places(Place::Picture) && !options.at) {
    bad(record_forms(Place::Picture) + " needs " + option_name(Option::At) + " " +
        std::string(option_row(Option::At).forms.front().value) +
        ", the moment of the picture in seconds");
  }
  for (const Given& option : given) {
    // --record names the run's place itself.
    if (option.row->id == Option::Record) continue;
    // One shared place is enough. With --record out.gif the run is Gif alone, so a form for the
    // window only is refused, unless its row is marked harmless elsewhere.
    if ((option.form->places & run).empty() && !option.row->harmless_elsewhere) {
      bad(elsewhere(*option.row, run));
    }
  }
  if (options.to && *options.to == 0) {
    bad(option_name(Option::To) + " needs a moment after the start, such as 10");
  }
  check_look(options, run);
  if (!(run & kVideoFiles).empty()) {
    const RecordTarget target = record_target(*options.record);
    // has_value() goes along with the filled-in default so that the message can blame --fps when
    // no --size was typed.
    check_video_size(target, options.size.value_or(kDefaultVideoSize), options.size.has_value(),
                     options.fps);
  }
}

[[noreturn]] void bad_key(const std::string& item) {
  const OptionRow& keys = option_row(Option::Keys);
  bad(std::string(keys.name) + " needs " + value_needs(keys) + ", not '" + item + "'");
}

ScriptedKey parse_key(const std::string& item) {
  const std::size_t colon = item.find(':');
  const auto fail = [&] { bad_key(item); };
  if (colon == std::string::npos) fail();
  const std::string when = item.substr(0, colon);
  std::string name = item.substr(colon + 1);
  const std::optional<std::int64_t> moment = parse_seconds(when);
  // parse_seconds admits up to a year; a scripted key may come no later than one day, 86400
  // seconds.
  if (!moment || *moment > 86400 * kTimerHz) fail();
  const std::int64_t at = *moment;
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  if (name == "break") return {at, ScriptedKey::Kind::Break};
  if (name == "pause") return {at, ScriptedKey::Kind::Pause};
  if (name == "space") return {at, ScriptedKey::Kind::Character, ' '};
  if (name == "enter") return {at, ScriptedKey::Kind::Character, '\r'};
  if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0]))) {
    // Taken from item, not from the lower-cased name, so the case typed survives: "1:Q" has its
    // colon at 1 and yields item[2], 'Q', while "1:Break" still matches "break".
    return {at, ScriptedKey::Kind::Character, item[colon + 1]};
  }
  bad_key(item);
}

}  // namespace

std::optional<std::int64_t> parse_seconds(const std::string& text) {
  double seconds = 0;
  std::size_t used = 0;
  try {
    // stod stops at the first character it cannot use: "4.5s" leaves used at 3 of 4, and the
    // length test below refuses it.
    seconds = std::stod(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  // No more than a year, so that the counts cannot overflow.
  if (used == 0 || used != text.size() || !(seconds >= 0) || seconds > 365 * 86400.0) {
    // The negated comparison also catches NaN, which stod reads from "nan" and which a plain
    // seconds < 0 would let through.
    return std::nullopt;
  }
  return static_cast<std::int64_t>(std::llround(seconds * kTimerHz));
}

std::vector<ScriptedKey> parse_key_script(const std::string& text) {
  std::vector<ScriptedKey> keys;
  std::size_t start = 0;
  // The <= gives a trailing comma its empty item: in "1:a," the comma at 3 moves start to 4, the
  // size, and parse_key refuses the "" found there. Without that comma, start ends at 4, past size
  // 3. Empty text is refused the same way.
  while (start <= text.size()) {
    const std::size_t comma = std::min(text.find(',', start), text.size());
    keys.push_back(parse_key(text.substr(start, comma - start)));
    start = comma + 1;
  }
  // Stable, so keys set for the same moment keep the order they were typed in.
  std::stable_sort(keys.begin(), keys.end(),
                   [](const ScriptedKey& a, const ScriptedKey& b) { return a.at < b.at; });
  return keys;
}

Options parse_options(const std::vector<std::string>& arguments) {
  Options options;
  std::vector<Given> given;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    const OptionRow* row = find_option(argument);
    if (row == nullptr) bad("unknown option '" + argument + "' (see --help)");
    std::string value;
    if (row->kind != OptionKind::Flag) {
      if (i + 1 >= arguments.size()) bad(argument + " needs a value (see --help)");
      // The next argument is the value whatever it looks like, even if it begins with "--".
      value = arguments[++i];
    }
    row->fill(options, *row, value);
    // An option given twice leaves two entries, and each is checked.
    given.push_back({row, &form_given(*row, value)});
  }
  // The help and the version are shown whatever else is asked for.
  if (options.help || options.version) return options;
  check_combination(options, given);
  if (options.record && record_target(*options.record) == RecordTarget::Gif && !options.fps_given) {
    options.fps = 50;  // the most a GIF holds: see gif_timing.h
  }
  return options;
}

ToneSettings Options::tone() const {
  return {.speaker = speaker, .volume = mute ? 0 : volume};
}

ToneSettings Options::real_time_tone() const {
  // Mute is tested first, so it wins over the raised level: muted gives 0, unmuted volume 0 gives
  // 100, and 30 stays 30.
  return {.speaker = speaker, .volume = mute ? 0 : volume == 0 ? 100 : volume};
}

}  // namespace kelmori

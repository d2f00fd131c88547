// SPDX-License-Identifier: MIT
#include "host/command_line/moment_check.h"

#include <cstdio>
#include <stdexcept>
#include <string>

#include "host/command_line/option_table.h"
#include "runtime/timing.h"

namespace kelmori {

namespace {

// `units` thousandths (or ten-thousandths, ...) of a second as seconds, without trailing zeros.
std::string decimal_seconds(std::int64_t units, std::int64_t per_second) {
  std::string text = std::to_string(units / per_second);
  std::string fraction = std::to_string(per_second + units % per_second).substr(1);
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  return fraction.empty() ? text : text + "." + fraction;
}

// The run's end to the tenth of a millisecond, cut rather than rounded, so that it never reads
// as later than it is.
std::string end_text(std::int64_t length) {
  return decimal_seconds(length * 10000 / kTimerHz, 10000);
}

// The last whole millisecond that, read as a moment (to the nearest timer count), is at most
// `last`: the latest moment a message can offer without offering one it would refuse.
std::string last_millisecond(std::int64_t last) {
  const auto counts_of = [](std::int64_t ms) { return (ms * kTimerHz + 500) / 1000; };
  std::int64_t ms = last * 1000 / kTimerHz + 1;
  while (ms > 0 && counts_of(ms) > last) --ms;
  return decimal_seconds(ms, 1000);
}

// A moment named by `option` lies outside the run: one line with the range it takes and where
// the run ends. `last` is the latest moment the option takes, in timer counts.
[[noreturn]] void throw_outside_the_run(const std::string& option, const char* range_start,
                                        std::int64_t last, std::int64_t length,
                                        const std::string& text) {
  throw std::invalid_argument(option + " needs a moment in seconds " + range_start +
                              last_millisecond(last) + " (the run ends at " + end_text(length) +
                              " s), not '" + text + "'");
}

std::string seconds_text(std::int64_t counts) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(counts) / kTimerHz);
  return text;
}

}  // namespace

std::optional<DemoTimeline> check_moments(Options& options,
                                          std::optional<std::int64_t> start_time_of_day) {
  // Every moment is checked against the run before anything runs, so that a moment the run
  // never reaches is refused at once rather than after a whole run (or, for --to, quietly
  // taken for the end).
  if (!options.from_text && !options.at && !options.to) return std::nullopt;
  DemoTimeline timeline = survey_timeline({
      .fps = options.fps,
      .start_time_of_day = start_time_of_day.value_or(system_ticks_at(options.start_seconds)),
      .keys = options.keys,
  });
  const std::int64_t length = timeline.length;
  // A picture and a start need a frame to show, before the end; a recording may end with it.
  if (options.at && *options.at >= length) {
    throw_outside_the_run(option_name(Option::At), "from 0 to ", length - 1, length,
                          seconds_text(*options.at));
  }
  if (options.to && *options.to > length) {
    throw_outside_the_run(option_name(Option::To), "up to ", length, length,
                          seconds_text(*options.to));
  }
  if (!options.from_text) return timeline;
  const std::string& text = *options.from_text;
  const std::optional<std::int64_t> counts = parse_seconds(text);
  if (!counts || *counts >= length)
    throw_outside_the_run(option_name(Option::From), "from 0 to ", length - 1, length, text);
  if (options.to && *counts >= *options.to) {
    throw std::invalid_argument(option_name(Option::From) + " " + text + " needs a moment before " +
                                option_name(Option::To) + " " + seconds_text(*options.to));
  }
  options.from = *counts;
  return timeline;
}

}  // namespace kelmori

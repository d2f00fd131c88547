#include "host/command_line/moment_check.h"

#include <cstdio>
#include <stdexcept>
#include <string>

#include "runtime/timing.h"

namespace kelmori {

namespace {

// A moment named by `option` is one the run never reaches: one line that names the run's length.
[[noreturn]] void throw_past_the_run(const char* option, std::int64_t length,
                                     const std::string& text) {
  char message[200];
  std::snprintf(message, sizeof message,
                "%s needs a moment in seconds from 0 to before the end of the run, which lasts "
                "%.2f s, not '%s'",
                option, static_cast<double>(length) / kTimerHz, text.c_str());
  throw std::invalid_argument(message);
}

std::string seconds_text(std::int64_t counts) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(counts) / kTimerHz);
  return text;
}

}  // namespace

std::optional<DemoTimeline> check_moments(Options& options,
                                          std::optional<std::int64_t> start_time_of_day) {
  // A picture's moment is checked here too, so that a picture the run never reaches is refused
  // before anything runs, as --from is, rather than after a whole run.
  if (!options.from_text && !options.at) return std::nullopt;
  DemoTimeline timeline = survey_timeline({
      .fps = options.fps,
      .start_time_of_day = start_time_of_day.value_or(system_ticks_at(options.start_seconds)),
      .keys = options.keys,
  });
  const std::int64_t length = timeline.length;
  if (options.at && *options.at >= length)
    throw_past_the_run("--at", length, seconds_text(*options.at));
  if (!options.from_text) return timeline;
  const std::string& text = *options.from_text;
  const std::optional<std::int64_t> counts = parse_seconds(text);
  if (!counts || *counts >= length) throw_past_the_run("--from", length, text);
  if (options.to && *counts >= *options.to) {
    throw std::invalid_argument("--from " + text + " needs a moment before --to " +
                                seconds_text(*options.to));
  }
  options.from = *counts;
  return timeline;
}

}  // namespace kelmori

/*
 * Turns the text of --from into timer counts, checked against the length of a survey run with the
 * same frame rate, start time and keys.
 */
#include "host/timeline/from_moment.h"

#include <cstdio>
#include <stdexcept>

#include "host/timeline/demo_timeline.h"
#include "runtime/timing.h"

namespace kelmori {

void resolve_from(Options& options) {
  if (!options.from_text) return;
  const std::string& text = *options.from_text;
  const std::optional<std::int64_t> counts = parse_seconds(text);
  VirtualMachine::Settings settings;
  settings.fps = options.fps;
  settings.start_time_of_day = system_ticks_at(options.start_seconds);
  settings.keys = options.keys;
  // The survey runs even when the text is no number, because the message names the length.
  const std::int64_t length = survey_timeline(settings).length;
  if (!counts || *counts >= length) {
    char message[160];
    std::snprintf(message, sizeof message,
                  "--from needs a moment in seconds from 0 to before the end of the run, which "
                  "lasts %.2f s, not '%s'",
                  static_cast<double>(length) / kTimerHz, text.c_str());
    throw std::invalid_argument(message);
  }
  // An equal --to is refused too. `options.from` is set only after both checks pass.
  if (options.to && *counts >= *options.to) {
    throw std::invalid_argument("--from " + text + " needs to come before --to");
  }
  options.from = *counts;
}

}  // namespace kelmori

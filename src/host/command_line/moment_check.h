// SPDX-License-Identifier: MIT
#pragma once
#include <optional>

#include "host/command_line/options.h"
#include "host/timeline/demo_timeline.h"

namespace kelmori {

// Checks the moments the options name (--from, --to, --at) against the run they describe
// (their frame rate, start time and keys) and sets `options.from` to its moment in timer
// counts. A moment that is not a number, is negative or lies past the run's end throws
// std::invalid_argument with a one-line message that names the option and the run's length.
// Costs one run on virtual time when a moment is given; returns that run's survey, for a host
// that would otherwise survey the same run again, or nothing when no moment needed one.
// `start_time_of_day`, in system ticks, stands for the options' start time where a real-time
// host starts at the local time of day.
std::optional<DemoTimeline> check_moments(
    Options& options, std::optional<std::int64_t> start_time_of_day = std::nullopt);

}  // namespace kelmori

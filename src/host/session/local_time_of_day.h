// SPDX-License-Identifier: MIT
#pragma once
#include <cstdint>

namespace kelmori {

// The local time of day now, in system ticks since midnight.
std::int64_t local_time_of_day();

}  // namespace kelmori

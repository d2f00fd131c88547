// SPDX-License-Identifier: MIT
#pragma once
#include <cstdint>
#include <string>

namespace kelmori::testing {

// The bytes `kelmori --record F.png --at SECONDS` writes for a run that starts at
// `start_time_of_day` system ticks (the time of day moves where the parts end, so a real-time
// run is set beside the recorder's run of its own start): the recorder's picture and PNG
// writer, in the test's process.
std::string recorded_picture(const std::string& seconds, std::int64_t start_time_of_day,
                             const std::string& scratch_path);

}  // namespace kelmori::testing

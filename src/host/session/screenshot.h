// SPDX-License-Identifier: MIT
#pragma once
#include <cstdint>
#include <string>

namespace kelmori {

// A screenshot's name without its extension: "kelmori-47.350", the moment in seconds of the
// frame of the timeline's grid (at `fps`) whose slot holds `moment`, rounded up to the
// millisecond, so that `--record F.png --at 47.350` gives that very frame.
std::string screenshot_name(std::int64_t moment, int fps);

}  // namespace kelmori

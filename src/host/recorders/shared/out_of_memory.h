// SPDX-License-Identifier: MIT
#pragma once
#include <optional>
#include <string>

#include "host/command_line/options.h"

namespace kelmori {

// What a recording that ran out of memory (std::bad_alloc, wherever it came from) says, in
// one line: what it was making, "a 3424x2568 video" where --size decides how much it needs,
// with the advice that a smaller one needs less, else "the video".
std::string not_enough_memory(const std::string& what, std::optional<PictureSize> size);

}  // namespace kelmori

// SPDX-License-Identifier: MIT
#pragma once
#include <optional>
#include <string>

namespace kelmori {

// The number of colours terminfo gives the terminal type `term` (its `colors`: 8 for xterm,
// 256 for xterm-256color, 16777216 for xterm-direct, 0 where the entry has none, as vt100);
// nothing where terminfo has no entry for it.
std::optional<int> terminfo_colours(const std::string& term);

}  // namespace kelmori

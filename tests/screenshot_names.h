// SPDX-License-Identifier: MIT
#pragma once
#include <string>
#include <vector>

namespace kelmori::testing {

// The screenshots in `folder`, by name: the finished ones, not the hidden file each is written
// to first.
std::vector<std::string> shots_in(const std::string& folder);

}  // namespace kelmori::testing

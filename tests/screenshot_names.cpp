// SPDX-License-Identifier: MIT
#include "screenshot_names.h"

#include <algorithm>
#include <filesystem>

namespace kelmori::testing {

// Lists the folder's entries whose names start with "kelmori-", sorted because a directory
// iterator promises no order; a name with a leading dot fails the prefix test.
std::vector<std::string> shots_in(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("kelmori-", 0) == 0) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace kelmori::testing

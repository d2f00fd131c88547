// SPDX-License-Identifier: MIT
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kelmori::testing {

// The PNG's pixels as RGB, or nothing when it cannot be read or has another size.
std::optional<std::vector<std::uint8_t>> read_png_rgb(const std::string& path, int width,
                                                      int height);

}  // namespace kelmori::testing

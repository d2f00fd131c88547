// SPDX-License-Identifier: MIT
#include "host/recorders/shared/out_of_memory.h"

namespace kelmori {

// Adds the dimensions and the advice about --size only when a size is given; std::nullopt gets the
// plain sentence.
std::string not_enough_memory(const std::string& what, std::optional<PictureSize> size) {
  if (!size) return "not enough memory for the " + what;
  return "not enough memory for a " + std::to_string(size->width) + "x" +
         std::to_string(size->height) + " " + what + "; a smaller --size needs less";
}

}  // namespace kelmori

// SPDX-License-Identifier: MIT
#include "host/recorders/video/page_memo.h"

#include <cstring>

namespace kelmori {

// Sizes are compared first, so memcmp() only ever reads a stored copy of equal length; the pixels
// are copied only when something differs.
bool PageMemo::changed(const FrameView& view) {
  const std::size_t size = static_cast<std::size_t>(view.width) * view.height;
  if (view.width == m_width && view.height == m_height &&
      std::memcmp(view.pixels, m_pixels.data(), size) == 0) {
    return false;
  }
  m_pixels.assign(view.pixels, view.pixels + size);
  m_width = view.width;
  m_height = view.height;
  return true;
}

}  // namespace kelmori

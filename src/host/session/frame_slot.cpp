// SPDX-License-Identifier: MIT
#include "host/session/frame_slot.h"

namespace kelmori {

std::uint64_t FrameSlot::put(const FrameView& view, std::int64_t moment) {
  m_moment = moment;
  // Reads width times height bytes in one run, so the rows must follow each other without padding.
  m_pixels.assign(view.pixels, view.pixels + static_cast<std::size_t>(view.width) * view.height);
  m_view = view;
  m_view.pixels = nullptr;
  return ++m_serial;
}

bool FrameSlot::take(std::vector<std::uint8_t>& pixels, FrameView& view, std::int64_t& moment) {
  // Both serials start at 0, so nothing is taken before the first put; of several puts between
  // takes, only the last is seen.
  if (m_taken == m_serial) return false;
  moment = m_moment;
  pixels = m_pixels;
  view = m_view;
  view.pixels = pixels.data();
  m_taken = m_serial;
  return true;
}

FrameView FrameSlot::newest() const {
  FrameView view = m_view;
  view.pixels = m_serial == 0 ? nullptr : m_pixels.data();
  return view;
}

}  // namespace kelmori

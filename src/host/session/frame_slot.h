// SPDX-License-Identifier: MIT
#pragma once
#include <cstdint>
#include <vector>

#include "runtime/frame_view.h"

namespace kelmori {

// The newest picture the program put on view, kept for the host to take at its own pace, and
// whether the host has taken it: a page copy paced by the display's refresh waits for that.
// Not thread-safe: the machine guards it.
class FrameSlot {
 public:
  // Keeps a copy of `view`, the picture at `moment` of the program's time; returns its serial
  // number (from 1).
  std::uint64_t put(const FrameView& view, std::int64_t moment = 0);
  // Copies the newest picture into `pixels` and `view` (pointing into `pixels`), and its
  // moment, if it is newer than the one taken last.
  bool take(std::vector<std::uint8_t>& pixels, FrameView& view, std::int64_t& moment);
  // Whether the host has taken picture `serial` (or a later one).
  bool taken(std::uint64_t serial) const { return m_taken >= serial; }
  // The newest picture, pointing into the slot, valid until the next put; none before the
  // first.
  FrameView newest() const;

 private:
  std::vector<std::uint8_t> m_pixels;
  FrameView m_view;
  std::int64_t m_moment = 0;
  std::uint64_t m_serial = 0;
  std::uint64_t m_taken = 0;
};

}  // namespace kelmori

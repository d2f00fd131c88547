// SPDX-License-Identifier: MIT
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

#include "host/session/key_action.h"

namespace kelmori {

// The emulated keyboard of a machine on real time: the break or pause request the break check
// takes, and the typed keys a wait for a key reads, as many as a keyboard buffer holds. Not
// thread-safe: the machine guards it.
class KeyBuffer {
 public:
  // Keys beyond this many, not yet read, are dropped, as a full keyboard buffer would.
  static constexpr std::size_t kSize = 15;

  // A key went down; false when it means nothing to the program (a seek, a host's own key).
  bool press(const KeyAction& action);
  // The break or pause request since the last call, taken.
  Control take_control();
  bool control_pending() const { return m_control != Control::None; }
  std::optional<int> read();
  void flush() { m_keys.clear(); }
  // Every key that went down so far, read or not: a wait for a key watches it change.
  std::uint64_t key_downs() const { return m_key_downs; }

 private:
  Control m_control = Control::None;
  std::deque<int> m_keys;
  std::uint64_t m_key_downs = 0;
};

}  // namespace kelmori

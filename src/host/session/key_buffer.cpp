// SPDX-License-Identifier: MIT
#include "host/session/key_buffer.h"

namespace kelmori {

bool KeyBuffer::press(const KeyAction& action) {
  switch (action.kind) {
    case KeyAction::Kind::Control:
      // A break outranks a pause that is not yet taken.
      if (m_control != Control::Break) m_control = action.control;
      return true;
    case KeyAction::Kind::KeyDown:
      // Counted even when the code is -1 or the buffer is full, so a wait watching key_downs()
      // still sees the press.
      ++m_key_downs;
      if (action.code >= 0 && m_keys.size() < kSize) m_keys.push_back(action.code);
      return true;
    default:
      return false;
  }
}

// Reading clears the request, so presses made between two calls collapse into one.
Control KeyBuffer::take_control() {
  const Control control = m_control;
  m_control = Control::None;
  return control;
}

// Oldest key first; an empty buffer gives nullopt at once.
std::optional<int> KeyBuffer::read() {
  if (m_keys.empty()) return std::nullopt;
  const int key = m_keys.front();
  m_keys.pop_front();
  return key;
}

}  // namespace kelmori

// SPDX-License-Identifier: MIT
#include "host/session/key_policy.h"

#include <optional>

namespace kelmori {
namespace {

using Name = HostKey::Name;

// The PC keyboard's scan codes of the keys that type no character.
struct ScanCode {
  Name name;
  int code;
};
constexpr ScanCode kScanCodes[] = {
    {Name::Up, 72},     {Name::Down, 80},   {Name::Left, 75},   {Name::Right, 77},
    {Name::Home, 71},   {Name::End, 79},    {Name::PageUp, 73}, {Name::PageDown, 81},
    {Name::Insert, 82}, {Name::Delete, 83}, {Name::Pause, 69},
};
// Any other key that types nothing.
constexpr int kOtherKey = 256;

constexpr int lower(int code) {
  return code >= 'A' && code <= 'Z' ? code - 'A' + 'a' : code;
}

constexpr bool takes(Held held, bool down) {
  return held == Held::Either || (held == Held::Yes) == down;
}

constexpr bool matches(const KeyRow& row, const HostKey& key) {
  if (row.name != key.name || !takes(row.ctrl, key.ctrl) || !takes(row.alt, key.alt)) return false;
  if (key.name == Name::Character) {
    return row.exact_case ? row.code == key.code : lower(row.code) == lower(key.code);
  }
  return key.name != Name::Function || row.code == key.code;
}

constexpr bool overlap(Held a, Held b) {
  return a == Held::Either || b == Held::Either || a == b;
}

// No key matches two rows on one host, so that the table's order means nothing.
constexpr bool each_key_once() {
  for (std::size_t i = 0; i < kKeyTable.size(); ++i) {
    for (std::size_t j = i + 1; j < kKeyTable.size(); ++j) {
      const KeyRow& a = kKeyTable[i];
      const KeyRow& b = kKeyTable[j];
      // Two letters of one case each are two keys; otherwise the case is the same key.
      const bool cases_apart = a.exact_case && b.exact_case && a.code != b.code;
      const bool same_key =
          a.name == b.name && !cases_apart &&
          (a.name == Name::Character ? lower(a.code) == lower(b.code) : a.code == b.code);
      if (same_key && a.hosts.meets(b.hosts) && overlap(a.ctrl, b.ctrl) && overlap(a.alt, b.alt)) {
        return false;
      }
      if (a.label == b.label) return false;
    }
  }
  return true;
}
static_assert(each_key_once(), "a key matches two rows of the key table on one host");

// What the key leaves in the keyboard buffer.
int buffer_code(const HostKey& key) {
  switch (key.name) {
    case Name::Character: {
      const int letter = key.code | 0x20;
      if (key.ctrl && letter >= 'a' && letter <= 'z') return letter - 'a' + 1;
      return key.code;
    }
    case Name::Enter:
      return '\r';
    case Name::Escape:
      return 27;
    case Name::Backspace:
      return 8;
    case Name::Tab:
      return 9;
    case Name::Function:
      // F1 to F10 are 59 to 68, F11 and F12 133 and 134.
      if (key.code >= 1 && key.code <= 10) return 256 + 58 + key.code;
      if (key.code == 11 || key.code == 12) return 256 + 122 + key.code;
      return kOtherKey;
    case Name::Modifier:
      return -1;
    default:
      for (const ScanCode& scan : kScanCodes) {
        if (scan.name == key.name) return 256 + scan.code;
      }
      return kOtherKey;
  }
}

KeyAction action_of(const KeyRow& row) {
  switch (row.command) {
    case KeyCommand::Break:
      return {.kind = KeyAction::Kind::Control, .control = Control::Break};
    case KeyCommand::Pause:
      return {.kind = KeyAction::Kind::Control, .control = Control::Pause};
    case KeyCommand::Quit:
      return {.kind = KeyAction::Kind::Quit};
    case KeyCommand::ToggleFullscreen:
      return {.kind = KeyAction::Kind::ToggleFullscreen};
    case KeyCommand::Mute:
      return {.kind = KeyAction::Kind::Mute};
    case KeyCommand::StopAsJob:
      return {.kind = KeyAction::Kind::StopAsJob};
    case KeyCommand::NextLook:
      return {.kind = KeyAction::Kind::NextLook};
    case KeyCommand::Seek:
      return {.kind = KeyAction::Kind::Seek, .seek = row.seek};
    case KeyCommand::Player:
      return {.kind = KeyAction::Kind::Player, .player = row.player};
  }
  return {};
}

KeyAction once(const HostKey& key, KeyAction action) {
  return key.repeat ? KeyAction{} : action;
}

}  // namespace

const KeyRow* find_key(const HostKey& key, KeyHost host) {
  for (const KeyRow& row : kKeyTable) {
    if (row.hosts.has(host) && matches(row, key)) return &row;
  }
  return nullptr;
}

KeyAction key_action(const HostKey& key, KeyHost host) {
  if (const KeyRow* row = find_key(key, host)) {
    return row->repeats ? action_of(*row) : once(key, action_of(*row));
  }
  // Shift, Ctrl, Alt and the locks end a wait but leave no key behind, once per press.
  if (key.name == Name::Modifier || key.name == Name::ScrollLock) {
    return once(key, {.kind = KeyAction::Kind::KeyDown, .code = -1});
  }
  // A held key repeats like a typed one.
  return {.kind = KeyAction::Kind::KeyDown, .code = buffer_code(key)};
}

}  // namespace kelmori

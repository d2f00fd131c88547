// SPDX-License-Identifier: MIT
#include "host/session/key_policy.h"

namespace kelmori {
namespace {

using Name = HostKey::Name;

// The PC keyboard's scan codes of the keys that type no character, in the order of the names
// from Up to Delete.
constexpr int kScanCodes[] = {72, 80, 75, 77, 71, 79, 73, 81, 82, 83};
constexpr int kPauseScanCode = 69;
// Any other key that types nothing.
constexpr int kOtherKey = 256;

bool is_letter(int code, char letter) {
  return code == letter || code == letter - 'a' + 'A';
}

bool breaks(const HostKey& key) {
  if (key.name == Name::Escape) return true;
  if (!key.ctrl) return false;
  return key.name == Name::Pause || key.name == Name::ScrollLock ||
         (key.name == Name::Character && is_letter(key.code, 'c'));
}

std::optional<SeekKey> seek_of(const HostKey& key) {
  if (key.ctrl || key.alt) return std::nullopt;
  switch (key.name) {
    case Name::Right:
      return SeekKey::Forward;
    case Name::Left:
      return SeekKey::Back;
    case Name::PageDown:
      return SeekKey::NextPart;
    case Name::PageUp:
      return SeekKey::PreviousPart;
    case Name::Home:
      return SeekKey::Home;
    case Name::Character:
      if (is_letter(key.code, 'n')) return SeekKey::NextPart;
      if (is_letter(key.code, 'p')) return SeekKey::PreviousPart;
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

// What the key leaves in the keyboard buffer.
int buffer_code(const HostKey& key) {
  switch (key.name) {
    case Name::Character: {
      const int lower = key.code | 0x20;
      if (key.ctrl && lower >= 'a' && lower <= 'z') return lower - 'a' + 1;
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
    case Name::Pause:
      return 256 + kPauseScanCode;
    case Name::Modifier:
      return -1;
    case Name::Other:
      return kOtherKey;
    default:
      return 256 + kScanCodes[static_cast<int>(key.name) - static_cast<int>(Name::Up)];
  }
}

KeyAction once(const HostKey& key, KeyAction action) {
  return key.repeat ? KeyAction{} : action;
}

}  // namespace

KeyAction key_action(const HostKey& key) {
  if (breaks(key)) return once(key, {.kind = KeyAction::Kind::Control, .control = Control::Break});
  if (key.name == Name::Pause) {
    return once(key, {.kind = KeyAction::Kind::Control, .control = Control::Pause});
  }
  if (key.ctrl && key.name == Name::Character && key.code == '\\') {
    return once(key, {.kind = KeyAction::Kind::Quit});
  }
  if ((key.name == Name::Function && key.code == 11) || (key.alt && key.name == Name::Enter)) {
    return once(key, {.kind = KeyAction::Kind::ToggleFullscreen});
  }
  if (const auto seek = seek_of(key)) {
    const KeyAction action{.kind = KeyAction::Kind::Seek, .seek = *seek};
    // Held, the arrows go on stepping through the demo.
    if (*seek == SeekKey::Forward || *seek == SeekKey::Back) return action;
    return once(key, action);
  }
  if (key.name == Name::Modifier || key.name == Name::ScrollLock) {
    return once(key, {.kind = KeyAction::Kind::KeyDown, .code = -1});
  }
  // A held key repeats like a typed one.
  return {.kind = KeyAction::Kind::KeyDown, .code = buffer_code(key)};
}

}  // namespace kelmori

#include "host/terminal/terminal_keys.h"

namespace kelmori {
namespace {

using Name = TerminalKey::Name;

constexpr int kCtrlC = 0x03;
constexpr int kCtrlBackslash = 0x1c;

// The PC keyboard's scan codes of the keys that type no character, in the order of the names
// from Up to Delete.
constexpr int kScanCodes[] = {72, 80, 75, 77, 71, 79, 73, 81, 82, 83};

int scan_code(const TerminalKey& key) {
  if (key.name == Name::Function) return key.code <= 10 ? 58 + key.code : 122 + key.code;
  return kScanCodes[static_cast<int>(key.name) - static_cast<int>(Name::Up)];
}

KeyAction typed(int code) {
  return {KeyAction::Kind::KeyDown, Control::None, code};
}

KeyAction seek(SeekKey key) {
  return {KeyAction::Kind::Seek, Control::None, -1, key};
}

}  // namespace

TerminalAction map_terminal_key(const TerminalKey& key) {
  const KeyAction break_key{KeyAction::Kind::Control, Control::Break};
  if (key.name == Name::Escape) return {false, break_key};
  // The seek keys, which the demo never sees.
  switch (key.name) {
    case Name::Right:
      return {false, seek(SeekKey::Forward)};
    case Name::Left:
      return {false, seek(SeekKey::Back)};
    case Name::PageDown:
      return {false, seek(SeekKey::NextPart)};
    case Name::PageUp:
      return {false, seek(SeekKey::PreviousPart)};
    case Name::Home:
      return {false, seek(SeekKey::Home)};
    case Name::Character:
      if (key.code == 'n' || key.code == 'N') return {false, seek(SeekKey::NextPart)};
      if (key.code == 'p' || key.code == 'P') return {false, seek(SeekKey::PreviousPart)};
      break;
    default:
      break;
  }
  if (key.name != Name::Character) return {false, typed(256 + scan_code(key))};
  switch (key.code) {
    case kCtrlC:
      return {false, break_key};
    case kCtrlBackslash:
      return {true, {}};
    case kTerminalPauseKey:
      return {false, {KeyAction::Kind::Control, Control::Pause}};
    case '\n':
      return {false, typed('\r')};
    case 0x7f:
      return {false, typed(8)};
    default:
      return {false, typed(key.code)};
  }
}

}  // namespace kelmori

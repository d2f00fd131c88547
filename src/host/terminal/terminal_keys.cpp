// SPDX-License-Identifier: MIT
#include "host/terminal/terminal_keys.h"

namespace kelmori {
namespace {

using Name = TerminalKey::Name;

constexpr int kCtrlBackslash = 0x1c;
constexpr int kDelete = 0x7f;

HostKey named(HostKey::Name name) {
  return {.name = name};
}

// The bytes with a key of their own are taken before the letter range below, which holds some of
// them too: 8, 9, 10 and 13 come out as Backspace, Tab and Enter, never as Ctrl+H, I, J or M.
HostKey character(int byte) {
  switch (byte) {
    case '\r':
    case '\n':
      return named(HostKey::Name::Enter);
    case '\t':
      return named(HostKey::Name::Tab);
    case '\b':
    case kDelete:
      return named(HostKey::Name::Backspace);
    case kTerminalPauseKey:
      return named(HostKey::Name::Pause);
    case kCtrlBackslash:
      // 0x1c lies above 26, so the letter rule below would not reach it.
      return {.name = HostKey::Name::Character, .code = '\\', .ctrl = true};
    default:
      break;
  }
  // Ctrl with a letter types its control character.
  if (byte >= 1 && byte <= 26) {
    // Byte 3 gives 'a' + 3 - 1, which is 'c' with ctrl set: Ctrl+C.
    return {.name = HostKey::Name::Character, .code = 'a' + byte - 1, .ctrl = true};
  }
  // What is left here is 0, 27 and 29 to 31, control codes with no letter.
  if (byte < 32) return named(HostKey::Name::Other);
  // Space and 0x7f never get this far, as the switch has taken them.
  return {.name = HostKey::Name::Character, .code = byte};
}

}  // namespace

HostKey host_key(const TerminalKey& key) {
  switch (key.name) {
    case Name::Character:
      return character(key.code);
    case Name::Escape:
      return named(HostKey::Name::Escape);
    case Name::Up:
      return named(HostKey::Name::Up);
    case Name::Down:
      return named(HostKey::Name::Down);
    case Name::Left:
      return named(HostKey::Name::Left);
    case Name::Right:
      return named(HostKey::Name::Right);
    case Name::Home:
      return named(HostKey::Name::Home);
    case Name::End:
      return named(HostKey::Name::End);
    case Name::PageUp:
      return named(HostKey::Name::PageUp);
    case Name::PageDown:
      return named(HostKey::Name::PageDown);
    case Name::Insert:
      return named(HostKey::Name::Insert);
    case Name::Delete:
      return named(HostKey::Name::Delete);
    case Name::Function:
      return {.name = HostKey::Name::Function, .code = key.code};
  }
  // Reached only by a name outside the cases above; with no default there, a compiler can warn
  // when a new name is left out.
  return named(HostKey::Name::Other);
}

}  // namespace kelmori

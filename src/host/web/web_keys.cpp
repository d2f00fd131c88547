// SPDX-License-Identifier: MIT
#include "host/web/web_keys.h"

#include <array>

namespace kelmori {
namespace {

using Name = HostKey::Name;

// The browser's names of the keys that type no character.
struct NamedKey {
  std::string_view key;
  Name name;
};
constexpr std::array kNamedKeys{
    NamedKey{"Enter", Name::Enter},         NamedKey{"Escape", Name::Escape},
    NamedKey{"Backspace", Name::Backspace}, NamedKey{"Tab", Name::Tab},
    NamedKey{"ArrowUp", Name::Up},          NamedKey{"ArrowDown", Name::Down},
    NamedKey{"ArrowLeft", Name::Left},      NamedKey{"ArrowRight", Name::Right},
    NamedKey{"Home", Name::Home},           NamedKey{"End", Name::End},
    NamedKey{"PageUp", Name::PageUp},       NamedKey{"PageDown", Name::PageDown},
    NamedKey{"Insert", Name::Insert},       NamedKey{"Delete", Name::Delete},
    NamedKey{"Pause", Name::Pause},         NamedKey{"ScrollLock", Name::ScrollLock},
    NamedKey{"Shift", Name::Modifier},      NamedKey{"Control", Name::Modifier},
    NamedKey{"Alt", Name::Modifier},        NamedKey{"AltGraph", Name::Modifier},
    NamedKey{"Meta", Name::Modifier},       NamedKey{"CapsLock", Name::Modifier},
    NamedKey{"NumLock", Name::Modifier},
};

// "F1" to "F24".
int function_number(std::string_view key) {
  // Zero stands for no function key. A lone "F" is too short, so the typed capital goes on to
  // host_key's character branch.
  if (key.size() < 2 || key.size() > 3 || key[0] != 'F') return 0;
  int number = 0;
  for (const char digit : key.substr(1)) {
    if (digit < '0' || digit > '9') return 0;
    number = number * 10 + (digit - '0');
  }
  // The bounds turn away "F0" and "F25" to "F99", which the length check lets through.
  return number >= 1 && number <= 24 ? number : 0;
}

}  // namespace

// Tries the key's text as Cancel, then as a named key, a function key and last a single character;
// alt and repeat reach each return as given.
HostKey host_key(std::string_view key, bool ctrl, bool alt, bool repeat) {
  HostKey host{.ctrl = ctrl, .alt = alt, .repeat = repeat};
  // Ctrl+Break comes as "Cancel" in the browsers.
  if (key == "Cancel") {
    host.name = Name::Pause;
    // Set even when the caller passed false, so that the break differs from the plain Pause of the
    // table.
    host.ctrl = true;
    return host;
  }
  for (const NamedKey& named : kNamedKeys) {
    if (key == named.key) {
      host.name = named.name;
      return host;
    }
  }
  if (const int number = function_number(key)) {
    host.name = Name::Function;
    host.code = number;
    return host;
  }
  // A character of one byte: ASCII, or Latin-1 as two bytes of UTF-8.
  const auto first = key.empty() ? 0 : static_cast<unsigned char>(key[0]);
  if (key.size() == 1 && first >= 0x20 && first < 0x7f) {
    host.name = Name::Character;
    host.code = first;
  } else if (key.size() == 2 && (first & 0xE0) == 0xC0) {
    host.name = Name::Character;
    // Joins five bits of the lead byte with six of the next: "é" is C3 A9, so 3 << 6 | 0x29 gives
    // 0xE9.
    host.code = ((first & 0x1F) << 6) | (static_cast<unsigned char>(key[1]) & 0x3F);
  }
  // A key that matched nothing, such as an empty string or a three-byte character, leaves name and
  // code at their defaults.
  return host;
}

}  // namespace kelmori

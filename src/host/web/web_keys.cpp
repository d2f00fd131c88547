#include "host/web/web_keys.h"

#include <array>

namespace kelmori {
namespace {

// Keys that type no character, with the buffer code each leaves (-1: none).
struct NamedKey {
  std::string_view name;
  int code;
};
constexpr std::array kNamedKeys{
    NamedKey{"Enter", '\r'},         NamedKey{"Backspace", 8},   NamedKey{"Tab", 9},
    NamedKey{"Shift", -1},           NamedKey{"Control", -1},    NamedKey{"Alt", -1},
    NamedKey{"AltGraph", -1},        NamedKey{"Meta", -1},       NamedKey{"CapsLock", -1},
    NamedKey{"NumLock", -1},         NamedKey{"ScrollLock", -1}, NamedKey{"ArrowUp", 256 + 82},
    NamedKey{"ArrowDown", 256 + 81},
};
// The seek keys, which the demo never sees.
struct NamedSeek {
  std::string_view name;
  SeekKey seek;
};
constexpr std::array kSeekKeys{
    NamedSeek{"ArrowRight", SeekKey::Forward}, NamedSeek{"ArrowLeft", SeekKey::Back},
    NamedSeek{"PageDown", SeekKey::NextPart},  NamedSeek{"n", SeekKey::NextPart},
    NamedSeek{"N", SeekKey::NextPart},         NamedSeek{"PageUp", SeekKey::PreviousPart},
    NamedSeek{"p", SeekKey::PreviousPart},     NamedSeek{"P", SeekKey::PreviousPart},
    NamedSeek{"Home", SeekKey::Home},
};
// Any other key that types nothing.
constexpr int kOtherKey = 256;

// The code of a key that types one character: Ctrl with a letter its control code, a
// character of one byte (ASCII, or Latin-1 as two bytes of UTF-8) itself, else none.
int character_code(std::string_view key, bool ctrl) {
  const auto first = static_cast<unsigned char>(key[0]);
  if (key.size() == 1 && first < 0x80) {
    const char lower = static_cast<char>(first | 0x20);
    if (ctrl && lower >= 'a' && lower <= 'z') return lower - 'a' + 1;
    return first;
  }
  if (key.size() == 2 && (first & 0xE0) == 0xC0) {
    return ((first & 0x1F) << 6) | (static_cast<unsigned char>(key[1]) & 0x3F);
  }
  return kOtherKey;
}

}  // namespace

KeyAction map_page_key(std::string_view key, bool ctrl, bool repeat) {
  const bool breaks = key == "Escape" || key == "Cancel" || (ctrl && key == "Pause") ||
                      (ctrl && key == "ScrollLock") || (ctrl && (key == "c" || key == "C"));
  if (breaks || key == "Pause") {
    if (repeat) return {};
    return {KeyAction::Kind::Control, breaks ? Control::Break : Control::Pause};
  }
  for (const NamedSeek& named : kSeekKeys) {
    if (ctrl || key != named.name) continue;
    // Held, the arrows go on stepping through the demo; the others act once per press.
    const bool step = named.seek == SeekKey::Forward || named.seek == SeekKey::Back;
    if (repeat && !step) return {};
    return {KeyAction::Kind::Seek, Control::None, -1, named.seek};
  }
  for (const NamedKey& named : kNamedKeys) {
    if (key == named.name) return {KeyAction::Kind::KeyDown, Control::None, named.code};
  }
  if (key.empty()) return {KeyAction::Kind::KeyDown, Control::None, kOtherKey};
  return {KeyAction::Kind::KeyDown, Control::None, character_code(key, ctrl)};
}

}  // namespace kelmori

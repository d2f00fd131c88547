// SPDX-License-Identifier: MIT
#include "host/window/sdl_keys.h"

namespace kelmori {
namespace {

using Name = HostKey::Name;

// The range holds because SDL numbers the eight left and right Ctrl, Shift, Alt and GUI keys
// consecutively, from LCTRL to RGUI.
bool is_modifier(SDL_Scancode scancode) {
  return (scancode >= SDL_SCANCODE_LCTRL && scancode <= SDL_SCANCODE_RGUI) ||
         scancode == SDL_SCANCODE_CAPSLOCK || scancode == SDL_SCANCODE_NUMLOCKCLEAR ||
         scancode == SDL_SCANCODE_MODE;
}

Name named(SDL_Scancode scancode) {
  switch (scancode) {
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
      return Name::Enter;
    case SDL_SCANCODE_ESCAPE:
      return Name::Escape;
    case SDL_SCANCODE_BACKSPACE:
      return Name::Backspace;
    case SDL_SCANCODE_TAB:
      return Name::Tab;
    case SDL_SCANCODE_UP:
      return Name::Up;
    case SDL_SCANCODE_DOWN:
      return Name::Down;
    case SDL_SCANCODE_LEFT:
      return Name::Left;
    case SDL_SCANCODE_RIGHT:
      return Name::Right;
    case SDL_SCANCODE_HOME:
      return Name::Home;
    case SDL_SCANCODE_END:
      return Name::End;
    case SDL_SCANCODE_PAGEUP:
      return Name::PageUp;
    case SDL_SCANCODE_PAGEDOWN:
      return Name::PageDown;
    case SDL_SCANCODE_INSERT:
      return Name::Insert;
    case SDL_SCANCODE_DELETE:
      return Name::Delete;
    case SDL_SCANCODE_PAUSE:
      return Name::Pause;
    case SDL_SCANCODE_SCROLLLOCK:
      return Name::ScrollLock;
    default:
      // Sends host_key() on to its test for printable characters, which is how the space bar and
      // the digits get through.
      return Name::Other;
  }
}

// What Shift types with a key of the US layout's punctuation and digits: SDL names a key by
// what it types unshifted, so `{` comes as Shift with `[`. Other layouts' shifted characters
// differ; the player's keys that need Shift ({ and }) are on these keys in most of them.
int shifted(int sym) {
  static constexpr const char* kPlain = "`1234567890-=[]\\;',./";
  static constexpr const char* kShifted = "~!@#$%^&*()_+{}|:\"<>?";
  for (int i = 0; kPlain[i] != '\0'; ++i) {
    if (kPlain[i] == sym) return kShifted[i];
  }
  return sym;
}

}  // namespace

HostKey host_key(const SDL_Keysym& key, bool repeat) {
  HostKey host{.ctrl = (key.mod & KMOD_CTRL) != 0,
               .alt = (key.mod & (KMOD_ALT | KMOD_GUI)) != 0,
               .repeat = repeat};
  if (is_modifier(key.scancode)) {
    host.name = Name::Modifier;
  } else if (key.scancode >= SDL_SCANCODE_F1 && key.scancode <= SDL_SCANCODE_F12) {
    host.name = Name::Function;
    host.code = key.scancode - SDL_SCANCODE_F1 + 1;
  } else if (key.sym >= SDLK_a && key.sym <= SDLK_z) {
    const bool shift = (key.mod & KMOD_SHIFT) != 0;
    const bool caps = (key.mod & KMOD_CAPS) != 0;
    host.name = Name::Character;
    host.code = shift != caps ? key.sym - SDLK_a + 'A' : key.sym;
  } else if (const Name name = named(key.scancode); name != Name::Other) {
    host.name = name;
  } else if (key.sym >= 32 && key.sym < 127) {
    host.name = Name::Character;
    host.code = (key.mod & KMOD_SHIFT) != 0 ? shifted(key.sym) : key.sym;
  }
  return host;
}

}  // namespace kelmori

#include "host/window/sdl_keys.h"

namespace kelmori {
namespace {

bool is_modifier(SDL_Scancode scancode) {
  return (scancode >= SDL_SCANCODE_LCTRL && scancode <= SDL_SCANCODE_RGUI) ||
         scancode == SDL_SCANCODE_CAPSLOCK || scancode == SDL_SCANCODE_NUMLOCKCLEAR ||
         scancode == SDL_SCANCODE_SCROLLLOCK || scancode == SDL_SCANCODE_MODE;
}

int character(const SDL_Keysym& key) {
  const bool shift = (key.mod & KMOD_SHIFT) != 0;
  const bool caps = (key.mod & KMOD_CAPS) != 0;
  const bool ctrl = (key.mod & KMOD_CTRL) != 0;
  if (key.sym >= SDLK_a && key.sym <= SDLK_z) {
    if (ctrl) return key.sym - SDLK_a + 1;
    return shift != caps ? key.sym - SDLK_a + 'A' : key.sym;
  }
  if (key.sym == SDLK_RETURN || key.sym == SDLK_KP_ENTER) return '\r';
  if (key.sym >= 0 && key.sym < 128) return key.sym;
  return 256 + key.scancode;
}

std::optional<SeekKey> seek_key(const SDL_Keysym& key) {
  if ((key.mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI)) != 0) return std::nullopt;
  switch (key.scancode) {
    case SDL_SCANCODE_RIGHT:
      return SeekKey::Forward;
    case SDL_SCANCODE_LEFT:
      return SeekKey::Back;
    case SDL_SCANCODE_PAGEDOWN:
    case SDL_SCANCODE_N:
      return SeekKey::NextPart;
    case SDL_SCANCODE_PAGEUP:
    case SDL_SCANCODE_P:
      return SeekKey::PreviousPart;
    case SDL_SCANCODE_HOME:
      return SeekKey::Home;
    default:
      return std::nullopt;
  }
}

}  // namespace

KeyAction map_key(const SDL_Keysym& key, bool repeat) {
  const bool ctrl = (key.mod & KMOD_CTRL) != 0;
  const bool alt = (key.mod & KMOD_ALT) != 0;
  const bool enter = key.scancode == SDL_SCANCODE_RETURN || key.scancode == SDL_SCANCODE_KP_ENTER;

  KeyAction action;
  if (key.scancode == SDL_SCANCODE_F11 || (alt && enter)) {
    action.kind = KeyAction::Kind::ToggleFullscreen;
  } else if (key.scancode == SDL_SCANCODE_ESCAPE || (ctrl && key.sym == SDLK_c) ||
             (ctrl && key.scancode == SDL_SCANCODE_PAUSE) ||
             (ctrl && key.scancode == SDL_SCANCODE_SCROLLLOCK)) {
    action = {KeyAction::Kind::Control, Control::Break};
  } else if (key.scancode == SDL_SCANCODE_PAUSE) {
    action = {KeyAction::Kind::Control, Control::Pause};
  } else if (const auto seek = seek_key(key)) {
    action = {KeyAction::Kind::Seek, Control::None, -1, *seek};
    // Held, the arrows go on stepping through the demo.
    if (*seek == SeekKey::Forward || *seek == SeekKey::Back) return action;
  } else {
    // A held key repeats like a typed one; modifiers go down once.
    if (repeat && is_modifier(key.scancode)) return {};
    return {KeyAction::Kind::KeyDown, Control::None,
            is_modifier(key.scancode) ? -1 : character(key)};
  }
  // The window's and the control keys act once per press.
  if (repeat) return {};
  return action;
}

}  // namespace kelmori

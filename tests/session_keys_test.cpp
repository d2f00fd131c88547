// SPDX-License-Identifier: MIT
// The one meaning of the keys on every real-time host, and how each host's keys become the
// host-neutral keys it is given.
#include <SDL.h>
#include <gtest/gtest.h>

#include "host/session/key_policy.h"
#include "host/terminal/terminal_keys.h"
#include "host/web/web_keys.h"
#include "host/window/sdl_keys.h"

namespace kelmori {
namespace {

using K = KeyAction::Kind;
using N = HostKey::Name;

KeyAction control(Control control) {
  return {.kind = K::Control, .control = control};
}
KeyAction typed(int code) {
  return {.kind = K::KeyDown, .code = code};
}
KeyAction seek(SeekKey key) {
  return {.kind = K::Seek, .seek = key};
}
HostKey character(int code, bool ctrl = false) {
  return {.name = N::Character, .code = code, .ctrl = ctrl};
}
HostKey held(HostKey key) {
  key.repeat = true;
  return key;
}
HostKey with_alt(HostKey key) {
  key.alt = true;
  return key;
}

TEST(KeyPolicy, OneMeaningForEveryHost) {
  const struct {
    const char* name;
    HostKey key;
    KeyAction expected;
  } cases[] = {
      {"Esc", {.name = N::Escape}, control(Control::Break)},
      {"Ctrl+C", character('c', true), control(Control::Break)},
      {"Ctrl+Shift+C", character('C', true), control(Control::Break)},
      {"Ctrl+Break", {.name = N::Pause, .ctrl = true}, control(Control::Break)},
      {"Ctrl+Scroll Lock", {.name = N::ScrollLock, .ctrl = true}, control(Control::Break)},
      {"Pause", {.name = N::Pause}, control(Control::Pause)},
      {"held Esc", held({.name = N::Escape}), {}},
      {"held Pause", held({.name = N::Pause}), {}},
      {"Ctrl+\\", character('\\', true), {.kind = K::Quit}},
      {"F11", {.name = N::Function, .code = 11}, {.kind = K::ToggleFullscreen}},
      {"Alt+Enter", with_alt({.name = N::Enter}), {.kind = K::ToggleFullscreen}},
      {"held F11", held({.name = N::Function, .code = 11}), {}},
      // The seek keys, which the demo never sees; the arrows step on while held.
      {"Right", {.name = N::Right}, seek(SeekKey::Forward)},
      {"held Left", held({.name = N::Left}), seek(SeekKey::Back)},
      {"Page Down", {.name = N::PageDown}, seek(SeekKey::NextPart)},
      {"N", character('N'), seek(SeekKey::NextPart)},
      {"held n", held(character('n')), {}},
      {"Page Up", {.name = N::PageUp}, seek(SeekKey::PreviousPart)},
      {"p", character('p'), seek(SeekKey::PreviousPart)},
      {"Home", {.name = N::Home}, seek(SeekKey::Home)},
      // With Ctrl or Alt they are keys for the demo.
      {"Ctrl+N", character('n', true), typed(14)},
      {"Ctrl+Left", {.name = N::Left, .ctrl = true}, typed(256 + 75)},
      {"Alt+Home", with_alt({.name = N::Home}), typed(256 + 71)},
      // Every other key: characters as typed, named keys as 256 plus the PC's scan code.
      {"a", character('a'), typed('a')},
      {"held a", held(character('a')), typed('a')},
      {"Ctrl+A", character('A', true), typed(1)},
      {"space", character(' '), typed(' ')},
      {"æ", character(0xE6), typed(0xE6)},
      {"Enter", {.name = N::Enter}, typed('\r')},
      {"Backspace", {.name = N::Backspace}, typed(8)},
      {"Tab", {.name = N::Tab}, typed(9)},
      {"Up", {.name = N::Up}, typed(256 + 72)},
      {"Delete", {.name = N::Delete}, typed(256 + 83)},
      {"F1", {.name = N::Function, .code = 1}, typed(256 + 59)},
      {"F12", {.name = N::Function, .code = 12}, typed(256 + 134)},
      {"F13", {.name = N::Function, .code = 13}, typed(256)},
      {"an unnamed key", {.name = N::Other}, typed(256)},
      // Shift, Ctrl and the locks end a wait but leave nothing, once per press.
      {"Shift", {.name = N::Modifier}, typed(-1)},
      {"Scroll Lock", {.name = N::ScrollLock}, typed(-1)},
      {"held Shift", held({.name = N::Modifier}), {}},
  };
  for (const auto& c : cases) EXPECT_EQ(key_action(c.key), c.expected) << c.name;
}

TEST(HostKeys, TheWindowsKeysByScancodeAndModifiers) {
  const struct {
    const char* name;
    SDL_Scancode scancode;
    SDL_Keycode sym;
    Uint16 mod;
    HostKey expected;
  } cases[] = {
      {"Esc", SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, KMOD_NONE, {.name = N::Escape}},
      {"Ctrl+Break", SDL_SCANCODE_PAUSE, SDLK_PAUSE, KMOD_RCTRL, {.name = N::Pause, .ctrl = true}},
      {"Shift+c", SDL_SCANCODE_C, SDLK_c, KMOD_LSHIFT, character('C')},
      {"Caps Lock c", SDL_SCANCODE_C, SDLK_c, KMOD_CAPS, character('C')},
      {"Shift with Caps Lock c", SDL_SCANCODE_C, SDLK_c, KMOD_LSHIFT | KMOD_CAPS, character('c')},
      {"Ctrl+C", SDL_SCANCODE_C, SDLK_c, KMOD_LCTRL, character('c', true)},
      {"digit", SDL_SCANCODE_7, SDLK_7, KMOD_NONE, character('7')},
      {"keypad Enter", SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, KMOD_NONE, {.name = N::Enter}},
      {"Alt+Enter", SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT, with_alt({.name = N::Enter})},
      {"F11", SDL_SCANCODE_F11, SDLK_F11, KMOD_NONE, {.name = N::Function, .code = 11}},
      {"logo+Right", SDL_SCANCODE_RIGHT, SDLK_RIGHT, KMOD_LGUI, with_alt({.name = N::Right})},
      {"Left Shift", SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT, {.name = N::Modifier}},
      {"Scroll Lock", SDL_SCANCODE_SCROLLLOCK, SDLK_SCROLLLOCK, KMOD_NONE, {.name = N::ScrollLock}},
      {"Menu", SDL_SCANCODE_APPLICATION, SDLK_APPLICATION, KMOD_NONE, {.name = N::Other}},
  };
  for (const auto& c : cases) {
    SDL_Keysym key{};
    key.scancode = c.scancode;
    key.sym = c.sym;
    key.mod = c.mod;
    EXPECT_EQ(host_key(key, false), c.expected) << c.name;
  }
  SDL_Keysym a{};
  a.scancode = SDL_SCANCODE_A;
  a.sym = SDLK_a;
  EXPECT_TRUE(host_key(a, true).repeat);
}

TEST(HostKeys, ThePagesKeysByTheirNames) {
  const struct {
    const char* key;
    bool ctrl;
    HostKey expected;
  } cases[] = {
      {"Escape", false, {.name = N::Escape}},
      {"Cancel", false, {.name = N::Pause, .ctrl = true}},  // Ctrl+Break in the browsers
      {"Pause", false, {.name = N::Pause}},
      {"c", true, character('c', true)},
      {"ArrowLeft", false, {.name = N::Left}},
      {"PageDown", false, {.name = N::PageDown}},
      {"N", false, character('N')},
      {" ", false, character(' ')},
      {"\xC3\xA6", false, character(0xE6)},  // æ
      {"F5", false, {.name = N::Function, .code = 5}},
      {"F25", false, {.name = N::Other}},
      {"Shift", false, {.name = N::Modifier}},
      {"Unidentified", false, {.name = N::Other}},
      {"", false, {.name = N::Other}},
  };
  for (const auto& c : cases) {
    HostKey expected = c.expected;
    expected.ctrl = expected.ctrl || c.ctrl;
    EXPECT_EQ(host_key(c.key, c.ctrl, false, false), expected) << c.key;
  }
}

TEST(HostKeys, TheTerminalsBytesAndSequences) {
  using T = TerminalKey::Name;
  const struct {
    const char* name;
    TerminalKey key;
    HostKey expected;
  } cases[] = {
      {"lone Esc", {T::Escape}, {.name = N::Escape}},
      {"Ctrl+C", {T::Character, 0x03}, character('c', true)},
      {"Ctrl+\\", {T::Character, 0x1c}, character('\\', true)},
      {"Space, the terminal's pause key", {T::Character, ' '}, {.name = N::Pause}},
      {"Enter as CR", {T::Character, '\r'}, {.name = N::Enter}},
      {"Enter as LF", {T::Character, '\n'}, {.name = N::Enter}},
      {"Backspace as DEL", {T::Character, 0x7f}, {.name = N::Backspace}},
      {"a", {T::Character, 'a'}, character('a')},
      {"P", {T::Character, 'P'}, character('P')},
      {"Up", {T::Up}, {.name = N::Up}},
      {"Page Up", {T::PageUp}, {.name = N::PageUp}},
      {"F12", {T::Function, 12}, {.name = N::Function, .code = 12}},
  };
  for (const auto& c : cases) EXPECT_EQ(host_key(c.key), c.expected) << c.name;
}

}  // namespace
}  // namespace kelmori

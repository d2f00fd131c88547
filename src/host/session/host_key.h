// SPDX-License-Identifier: MIT
#pragma once

namespace kelmori {

// A key going down as any host reports it, before it means anything: the window's, the page's
// and the terminal's keys all become one of these, and one policy (key_policy.h) says what
// each does.
struct HostKey {
  enum class Name {
    Character,  // a key that types `code`: ASCII or Latin-1, Space included
    Enter,
    Escape,
    Backspace,
    Tab,
    Up,
    Down,
    Left,
    Right,
    Home,
    End,
    PageUp,
    PageDown,
    Insert,
    Delete,
    Function,    // F1 to F24, the number in `code`
    Pause,       // the Pause (Break) key, or the key a host uses for it
    ScrollLock,  // on PC keyboards, Ctrl with it breaks as Ctrl+Pause does
    Modifier,    // Shift, Ctrl, Alt, the logo keys and the locks: alone, they type nothing
    Other,       // any other key that types nothing
  };
  Name name = Name::Other;
  int code = 0;
  bool ctrl = false;
  bool alt = false;     // Alt, or Meta (the logo key)
  bool repeat = false;  // the key is held and the host repeats it
  friend bool operator==(const HostKey&, const HostKey&) = default;
};

}  // namespace kelmori

// SPDX-License-Identifier: MIT
#pragma once
// The one table of the keys that mean something of their own: each key once, with the
// host-neutral key it is, what it does and on which hosts. The key policy (key_policy.h)
// reads it; every key not in it goes to the demo. README's keys table and the manual page's
// Keys section are checked against it (tests/session_keys_test.cpp), and
// `kelmori-tables keys` prints it. Adding a key is a row here and its line in both.
#include <array>
#include <string_view>

#include "host/session/host_key.h"
#include "host/session/player_key.h"
#include "host/timeline/seek_key.h"

namespace kelmori {

// The real-time hosts, each of which hands its keys to the policy as HostKeys.
enum class KeyHost { Window, Terminal, Page };

class KeyHosts {
 public:
  constexpr KeyHosts() = default;
  constexpr KeyHosts(KeyHost host) : m_bits(1u << static_cast<unsigned>(host)) {}
  constexpr KeyHosts operator|(KeyHosts other) const {
    KeyHosts hosts;
    hosts.m_bits = m_bits | other.m_bits;
    return hosts;
  }
  constexpr bool has(KeyHost host) const { return (m_bits & KeyHosts(host).m_bits) != 0; }
  constexpr bool meets(KeyHosts other) const { return (m_bits & other.m_bits) != 0; }

 private:
  unsigned m_bits = 0;
};

inline constexpr KeyHosts kEveryHost =
    KeyHosts(KeyHost::Window) | KeyHost::Terminal | KeyHost::Page;
inline constexpr std::array kKeyHosts{KeyHost::Window, KeyHost::Terminal, KeyHost::Page};

// What a key of the table does. The demo never sees these keys.
enum class KeyCommand {
  Break,             // "*Break*" and the prompt, then any key ends the program
  Pause,             // the demo stands still until another key
  Quit,              // the program ends at once, as closing the window does
  ToggleFullscreen,  // the window, or the page, full screen and back
  Mute,              // the sound off and on
  StopAsJob,         // the terminal given back to the shell until fg
  NextLook,          // the picture turns to the next monitor look
  Seek,              // a move through the demo's time
  Player,            // a player's control: frame step, speed, screenshot, loops, volume
};

// Whether a row takes the key with Ctrl (or Alt) held: never, only, or either way.
enum class Held { No, Yes, Either };

struct KeyRow {
  std::string_view label;  // as README and the manual page name it: "Ctrl+C", "Page Down"
  HostKey::Name name = HostKey::Name::Other;
  int code = 0;  // a Character's character (a letter in either case), a Function key's number
  Held ctrl = Held::No;
  Held alt = Held::No;
  KeyCommand command = KeyCommand::Break;
  SeekKey seek = SeekKey::Home;                // for Seek
  PlayerKey player = PlayerKey::FrameForward;  // for Player
  KeyHosts hosts = {};
  bool repeats = false;  // held, it goes on acting; every other row acts once a press
  // A letter only as its case is (L and l are two keys); otherwise a letter in either case.
  bool exact_case = false;
};

namespace key_rows {
using Name = HostKey::Name;
constexpr KeyRow seek(std::string_view label, Name name, int code, SeekKey to,
                      bool repeats = false) {
  return {.label = label,
          .name = name,
          .code = code,
          .command = KeyCommand::Seek,
          .seek = to,
          .hosts = kEveryHost,
          .repeats = repeats};
}
constexpr KeyRow player(std::string_view label, Name name, int code, PlayerKey key,
                        bool repeats = false, bool exact_case = false) {
  return {.label = label,
          .name = name,
          .code = code,
          .command = KeyCommand::Player,
          .player = key,
          .hosts = kEveryHost,
          .repeats = repeats,
          .exact_case = exact_case};
}
}  // namespace key_rows

inline constexpr std::array kKeyTable{
    KeyRow{.label = "Esc",
           .name = HostKey::Name::Escape,
           .ctrl = Held::Either,
           .alt = Held::Either,
           .command = KeyCommand::Break,
           .hosts = kEveryHost},
    KeyRow{.label = "Ctrl+C",
           .name = HostKey::Name::Character,
           .code = 'c',
           .ctrl = Held::Yes,
           .alt = Held::Either,
           .command = KeyCommand::Break,
           .hosts = kEveryHost},
    // Terminals send neither of these two, nor Pause.
    KeyRow{.label = "Ctrl+Break",
           .name = HostKey::Name::Pause,
           .ctrl = Held::Yes,
           .alt = Held::Either,
           .command = KeyCommand::Break,
           .hosts = KeyHosts(KeyHost::Window) | KeyHost::Page},
    KeyRow{.label = "Ctrl+Scroll Lock",
           .name = HostKey::Name::ScrollLock,
           .ctrl = Held::Yes,
           .alt = Held::Either,
           .command = KeyCommand::Break,
           .hosts = KeyHosts(KeyHost::Window) | KeyHost::Page},
    KeyRow{.label = "Pause",
           .name = HostKey::Name::Pause,
           .alt = Held::Either,
           .command = KeyCommand::Pause,
           .hosts = KeyHosts(KeyHost::Window) | KeyHost::Page},
    KeyRow{.label = "Space",
           .name = HostKey::Name::Character,
           .code = ' ',
           .alt = Held::Either,
           .command = KeyCommand::Pause,
           .hosts = KeyHost::Terminal},
    KeyRow{.label = "Ctrl+\\",
           .name = HostKey::Name::Character,
           .code = '\\',
           .ctrl = Held::Yes,
           .alt = Held::Either,
           .command = KeyCommand::Quit,
           .hosts = KeyHosts(KeyHost::Window) | KeyHost::Terminal},
    KeyRow{.label = "Ctrl+Z",
           .name = HostKey::Name::Character,
           .code = 'z',
           .ctrl = Held::Yes,
           .alt = Held::Either,
           .command = KeyCommand::StopAsJob,
           .hosts = KeyHost::Terminal},
    KeyRow{.label = "F11",
           .name = HostKey::Name::Function,
           .code = 11,
           .ctrl = Held::Either,
           .alt = Held::Either,
           .command = KeyCommand::ToggleFullscreen,
           .hosts = KeyHosts(KeyHost::Window) | KeyHost::Page},
    KeyRow{.label = "Alt+Enter",
           .name = HostKey::Name::Enter,
           .ctrl = Held::Either,
           .alt = Held::Yes,
           .command = KeyCommand::ToggleFullscreen,
           .hosts = KeyHost::Window},
    // The sound off and on: on the page, page.js takes it before the demo's keys.
    KeyRow{.label = "M",
           .name = HostKey::Name::Character,
           .code = 'm',
           .command = KeyCommand::Mute,
           .hosts = kEveryHost},
    // The next monitor look (Ctrl+C breaks, above).
    KeyRow{.label = "C",
           .name = HostKey::Name::Character,
           .code = 'c',
           .command = KeyCommand::NextLook,
           .hosts = kEveryHost},
    // The seek keys; with Ctrl or Alt they are the demo's. The arrows go on while held.
    key_rows::seek("Right", HostKey::Name::Right, 0, SeekKey::Forward, true),
    key_rows::seek("Left", HostKey::Name::Left, 0, SeekKey::Back, true),
    key_rows::seek("Page Down", HostKey::Name::PageDown, 0, SeekKey::NextPart),
    key_rows::seek("N", HostKey::Name::Character, 'n', SeekKey::NextPart),
    key_rows::seek("Page Up", HostKey::Name::PageUp, 0, SeekKey::PreviousPart),
    key_rows::seek("P", HostKey::Name::Character, 'p', SeekKey::PreviousPart),
    key_rows::seek("Home", HostKey::Name::Home, 0, SeekKey::Home),
    // The player's keys, mpv's where mpv has one. Frame step and the volume go on while held.
    key_rows::player(".", HostKey::Name::Character, '.', PlayerKey::FrameForward, true),
    key_rows::player(",", HostKey::Name::Character, ',', PlayerKey::FrameBack, true),
    key_rows::player("[", HostKey::Name::Character, '[', PlayerKey::Slower),
    key_rows::player("]", HostKey::Name::Character, ']', PlayerKey::Faster),
    key_rows::player("{", HostKey::Name::Character, '{', PlayerKey::HalfSpeed),
    key_rows::player("}", HostKey::Name::Character, '}', PlayerKey::DoubleSpeed),
    key_rows::player("Backspace", HostKey::Name::Backspace, 0, PlayerKey::NormalSpeed),
    key_rows::player("S", HostKey::Name::Character, 's', PlayerKey::Screenshot),
    key_rows::player("L", HostKey::Name::Character, 'L', PlayerKey::ToggleLoop, false, true),
    key_rows::player("l", HostKey::Name::Character, 'l', PlayerKey::AbLoop, false, true),
    key_rows::player("9", HostKey::Name::Character, '9', PlayerKey::VolumeDown, true),
    key_rows::player("0", HostKey::Name::Character, '0', PlayerKey::VolumeUp, true),
};

// The row a key going down matches on `host`, or nothing: then the key is the demo's.
const KeyRow* find_key(const HostKey& key, KeyHost host);

}  // namespace kelmori

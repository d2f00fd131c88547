#pragma once
#include "host/session/key_action.h"
#include "host/terminal/key_decoder.h"

namespace kelmori {

// The key that suspends the demo in a terminal, which sends no Pause key.
inline constexpr char kTerminalPauseKey = ' ';

// What a key from the terminal means: a key for the machine, or the end of the program at
// once (Ctrl+\, as closing the window does).
struct TerminalAction {
  bool quit = false;
  KeyAction key;
  friend bool operator==(const TerminalAction&, const TerminalAction&) = default;
};

// Ctrl+C and a lone Esc break, Space pauses; Right, Left, Page Down, Page Up, N, P and Home
// seek (the demo never sees them); every other key goes to the demo: characters as
// they are typed (Enter as 13, Backspace as 8), named keys as codes above 255 (256 plus the PC
// keyboard's scan code: Up 328, Down 336, ...).
TerminalAction map_terminal_key(const TerminalKey& key);

}  // namespace kelmori

#pragma once
#include <SDL.h>

#include "host/session/key_action.h"

namespace kelmori {

// Maps a key-down event. The modifiers are read from the event itself: a laptop has no Break
// key, and SDL reports Ctrl+Break as the Pause scancode with Ctrl held.
KeyAction map_key(const SDL_Keysym& key, bool repeat);

}  // namespace kelmori

// SPDX-License-Identifier: MIT
#pragma once
#include <SDL.h>

#include "host/session/host_key.h"

namespace kelmori {

// A key-down event as the session's host-neutral key. The modifiers are read from the event
// itself: a laptop has no Break key, and SDL reports Ctrl+Break as the Pause scancode with
// Ctrl held.
HostKey host_key(const SDL_Keysym& key, bool repeat);

}  // namespace kelmori

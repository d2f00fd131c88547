#pragma once
#include <string_view>

#include "host/session/key_action.h"

namespace kelmori {

// Maps a keydown event of the page by its `key` value (KeyboardEvent.key). Esc, Ctrl+Break
// (reported as "Cancel", or as Pause with Ctrl held), Ctrl+C and Ctrl+Scroll Lock break; Pause
// pauses. The arrows Right and Left, Page Down and N, Page Up and P and Home are the seek
// keys. F11 and M are the page's own keys and never get here.
KeyAction map_page_key(std::string_view key, bool ctrl, bool repeat);

}  // namespace kelmori

// SPDX-License-Identifier: MIT
#pragma once
#include "host/session/host_key.h"
#include "host/session/key_action.h"

namespace kelmori {

// The one meaning of the keys on every real-time host:
// - Esc, Ctrl+C, Ctrl+Pause and Ctrl+Scroll Lock break; Pause pauses (the terminal, which has
//   no Pause key, reports Space as it);
// - Ctrl+\ ends the program at once, as closing the window does;
// - F11 and Alt+Enter switch full screen, where the host can;
// - Right and Left go 5 s on and back, Page Down or N to the next part, Page Up or P to this
//   part's start (or the one before), Home to the start; with Ctrl or Alt they are keys;
// - every other key goes to the demo.
// The arrows go on stepping while held; the other seek keys, the control keys and full screen
// act once per press; a held modifier goes down once.
KeyAction key_action(const HostKey& key);

}  // namespace kelmori

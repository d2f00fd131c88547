// SPDX-License-Identifier: MIT
#pragma once
#include "host/session/host_key.h"
#include "host/session/key_action.h"
#include "host/session/key_table.h"

namespace kelmori {

// What a key going down means on `host`: the action of its row in the key table
// (key_table.h), once a press but for the rows that go on while held; for any other key, a
// key for the demo: what it types, 256 plus the PC's scan code for a key that types nothing,
// or, for Shift, Ctrl, Alt and the locks, nothing but the end of a wait.
KeyAction key_action(const HostKey& key, KeyHost host);

}  // namespace kelmori

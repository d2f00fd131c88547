// SPDX-License-Identifier: MIT
#pragma once
#include "host/session/host_key.h"
#include "host/terminal/key_decoder.h"

namespace kelmori {

// The key that suspends the demo in a terminal, which sends no Pause key.
inline constexpr char kTerminalPauseKey = ' ';

// A key from the terminal as the session's host-neutral key: control characters as Ctrl with
// their letter (Ctrl+C, Ctrl+\), Enter, Tab and Backspace by name, Space as the Pause key, the
// named keys as they are.
HostKey host_key(const TerminalKey& key);

}  // namespace kelmori

// SPDX-License-Identifier: MIT
#pragma once
#include <string_view>

#include "host/session/host_key.h"

namespace kelmori {

// A page's key (KeyboardEvent.key: "a", "Enter", "ArrowLeft", "Escape", ...) as the session's
// host-neutral key. `alt` stands for Alt or Meta.
HostKey host_key(std::string_view key, bool ctrl, bool alt, bool repeat);

}  // namespace kelmori

// SPDX-License-Identifier: MIT
#pragma once
#include <chrono>
#include <vector>

#include "host/terminal/key_decoder.h"

namespace kelmori {

// The keys typed into the terminal, read from standard input as they come. An Esc is a lone
// one after `lone_escape` with no byte after it (100 ms unless ESCDELAY says otherwise, as for
// curses programs); the rest of a sequence that comes later, up to five times that, is
// dropped with its Esc already taken.
class TerminalInput {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  TerminalInput();

  // Waits for input until `until` (or less, while an Esc waits to be seen alone) or until
  // `also` (a file descriptor, -1 for none) is readable, and appends the keys decoded so far,
  // and the terminal's replies to queries, which are never keys. False once the terminal has
  // hung up.
  bool wait(TimePoint until, int also, std::vector<HostKey>& keys,
            std::vector<TerminalReply>& replies);

  std::chrono::milliseconds lone_escape() const { return m_lone_escape; }

 private:
  const std::chrono::milliseconds m_lone_escape;
  KeyDecoder m_decoder;
  TimePoint m_last_input = std::chrono::steady_clock::now();
};

}  // namespace kelmori

// SPDX-License-Identifier: MIT
#pragma once
#include <chrono>
#include <string>
#include <vector>

#include "host/terminal/graphics_choice.h"
#include "host/terminal/key_decoder.h"

namespace kelmori {

class TerminalInput;
class TerminalWriter;

// Primary device attributes: every terminal answers it, in turn, once it has taken all that
// came before it.
inline constexpr char kAttributesQuery[] = "\x1b[c";

// What asks the terminal what it shows: the kitty graphics query (a one-pixel image to check,
// not to keep), the screen cleared (a terminal that knows no APC string may have printed it),
// and primary device attributes last, so that once their answer is in, every answer is.
std::string probe_queries();

// Takes what a reply says into `answers`; true for the attributes' reply, the last.
bool take_answer(const TerminalReply& reply, TerminalAnswers& answers);

// Asks the terminal and waits for its answers until `deadline`, or a signal that asks the
// program to end. The keys typed meanwhile are
// appended to `keys`.
TerminalAnswers probe_terminal(TerminalWriter& writer, TerminalInput& input,
                               std::chrono::steady_clock::time_point deadline,
                               std::vector<HostKey>& keys);

}  // namespace kelmori

// SPDX-License-Identifier: MIT
#include "host/terminal/terminal_probe.h"

#include <string_view>

#include "host/signals/interrupt.h"
#include "host/terminal/terminal_input.h"
#include "host/terminal/terminal_writer.h"

namespace kelmori {
namespace {

// The kitty graphics query's image id, which its reply names.
constexpr std::string_view kQueryId = "i=31";

// Whether `list`, split at `separator`, holds `item`.
bool holds(std::string_view list, char separator, std::string_view item) {
  while (!list.empty()) {
    const std::size_t end = list.find(separator);
    // Whole items are compared, so "62;4;22" holds "4" but "64;22" does not. For the last item
    // `end` is npos and substr() takes all that is left.
    if (list.substr(0, end) == item) return true;
    if (end == std::string_view::npos) break;
    list.remove_prefix(end + 1);
  }
  return false;
}

}  // namespace

std::string probe_queries() {
  return std::string("\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\") + "\x1b[2J" + kAttributesQuery;
}

bool take_answer(const TerminalReply& reply, TerminalAnswers& answers) {
  switch (reply.kind) {
    case TerminalReply::Kind::Attributes:
      answers.answered = true;
      answers.sixels = holds(reply.text, ';', "4");
      return true;
    case TerminalReply::Kind::Kitty: {
      // "i=31;OK", or "i=31;ENOENT:..." where it cannot.
      const std::string_view text = reply.text;
      const std::size_t message = text.find(';');
      // In "i=31;OK" the first ';' is at 4: "i=31" is searched for the id and "OK" is the message.
      // Other keys beside the id, split by commas, do no harm.
      if (message != std::string_view::npos && holds(text.substr(0, message), ',', kQueryId) &&
          text.substr(message + 1) == "OK") {
        answers.kitty = true;
      }
      // Even a good answer does not end the wait, since the attributes' reply is still to come.
      return false;
    }
    case TerminalReply::Kind::Other:
      return false;
  }
  return false;
}

TerminalAnswers probe_terminal(TerminalWriter& writer, TerminalInput& input,
                               std::chrono::steady_clock::time_point deadline,
                               std::vector<HostKey>& keys) {
  TerminalAnswers answers;
  std::string queries = probe_queries();
  // The writer must be idle here: a busy one drops the queries, and the loop below would then wait
  // for answers to nothing.
  writer.write(queries);
  std::vector<TerminalReply> replies;
  bool last = false;
  // A signal that asks the program to end ends the wait too.
  while (!last && std::chrono::steady_clock::now() < deadline && pending_interrupt() == 0) {
    if (!input.wait(deadline, -1, keys, replies)) break;
    // take_answer() stands before `|| last` so that it runs for each reply; the other way round,
    // those after the attributes' reply would be skipped.
    for (const TerminalReply& reply : replies) last = take_answer(reply, answers) || last;
    // wait() appends, so replies already taken would be read again.
    replies.clear();
  }
  return answers;
}

}  // namespace kelmori

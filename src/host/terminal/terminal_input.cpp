// SPDX-License-Identifier: MIT
#include "host/terminal/terminal_input.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string_view>

namespace kelmori {
namespace {

using namespace std::chrono;

// Terminals send a sequence in one write, but a slow link may split it.
constexpr auto kLoneEscape = milliseconds(100);
// The rest of a sequence that comes after its Esc was taken alone, within this many times the
// wait for a lone Esc, is dropped rather than read as keys.
constexpr int kLateTailFactor = 5;

milliseconds lone_escape_wait() {
  const char* text = std::getenv("ESCDELAY");
  if (text == nullptr || *text == '\0') return kLoneEscape;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (*end != '\0' || value < 1 || value > 10'000) return kLoneEscape;
  return milliseconds(value);
}

}  // namespace

TerminalInput::TerminalInput() : m_lone_escape(lone_escape_wait()) {}

bool TerminalInput::wait(TimePoint until, int also, std::vector<HostKey>& keys,
                         std::vector<TerminalReply>& replies) {
  auto now = steady_clock::now();
  auto wait = duration_cast<milliseconds>(until - now);
  if (m_decoder.pending()) {
    wait = std::min(wait, duration_cast<milliseconds>(m_last_input + m_lone_escape - now));
  }
  pollfd polled[2] = {{STDIN_FILENO, POLLIN, 0}, {also, POLLIN, 0}};
  const int ready = poll(polled, also >= 0 ? 2 : 1,
                         static_cast<int>(std::max<milliseconds::rep>(wait.count(), 0)));
  now = steady_clock::now();
  const pollfd& input = polled[0];
  if (ready > 0 && (input.revents & POLLIN) != 0) {
    char bytes[256];
    const ssize_t count = read(STDIN_FILENO, bytes, sizeof bytes);
    if (count == 0 || (count < 0 && errno != EINTR && errno != EAGAIN)) return false;
    if (count > 0) {
      if (m_decoder.tail_may_follow() && now - m_last_input > m_lone_escape * kLateTailFactor) {
        m_decoder.tail_over();
      }
      m_decoder.feed(std::string_view(bytes, static_cast<std::size_t>(count)), keys, replies);
      m_last_input = now;
    }
  } else if (ready > 0 && (input.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
    return false;
  }
  if (m_decoder.pending() && now - m_last_input >= m_lone_escape) m_decoder.flush(keys);
  return true;
}

}  // namespace kelmori

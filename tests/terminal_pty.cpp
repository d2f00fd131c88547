// SPDX-License-Identifier: MIT
#include "terminal_pty.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

namespace kelmori::testing {

using namespace std::chrono;

// Runs the built program as the child of a pseudo-terminal and plays the terminal at the master
// end. The reading methods all go through read_some, which applies the stall or the byte rate,
// appends what came to m_output and has answer_queries reply to it. So output is taken and queries
// are answered only while a caller is inside one of those methods. wait_for_exit reaps the child
// and sets m_status, which tells the destructor there is nothing left to kill.
PtyTerminal::PtyTerminal(const std::vector<std::string>& arguments,
                         const std::map<std::string, std::string>& env, Size size, FarEnd far_end)
    : m_far_end(far_end) {
  struct winsize window {};
  window.ws_col = static_cast<unsigned short>(size.columns);
  window.ws_row = static_cast<unsigned short>(size.rows);
  window.ws_xpixel = static_cast<unsigned short>(size.pixel_width);
  window.ws_ypixel = static_cast<unsigned short>(size.pixel_height);
  std::vector<std::string> words = {KELMORI_BINARY};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // These pointers reach into the strings of `words`, which must not change or go away before
  // execv.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  m_pid = forkpty(&m_master, nullptr, nullptr, &window);
  if (m_pid == 0) {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("TMUX");
    setenv("LANG", "C.UTF-8", 1);
    // Set after the removals above, so a caller's `env` can bring any of those variables back.
    for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
    execv(argv[0], argv.data());
    // Reached only if execv failed. _exit skips the exit handlers and stdio buffers copied from
    // the parent; 127 is what a shell reports for a command it can't find.
    _exit(127);
  }
}

PtyTerminal::~PtyTerminal() {
  // Once m_status is set the child has been reaped, and its pid may belong to another process.
  if (m_pid > 0 && !m_status) {
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
  }
  if (m_master >= 0) close(m_master);
}

bool PtyTerminal::read_some(milliseconds wait) {
  std::size_t most = 65536;
  // True means the terminal is still open, not that bytes came.
  if (m_stalled) {
    std::this_thread::sleep_for(wait);
    return true;
  }
  if (m_far_end.bytes_per_second > 0) {
    // Credit at the rate, no more than a twentieth of a second's worth saved up.
    const auto now = steady_clock::now();
    const double rate = m_far_end.bytes_per_second;
    // At 1000 bytes a second the cap is 50 bytes. At 10 it would be 0.5, less than a byte, so the
    // floor of 1 keeps reading possible.
    m_credit = std::min(m_credit + duration<double>(now - m_credit_since).count() * rate,
                        std::max(rate / 20, 1.0));
    m_credit_since = now;
    if (m_credit < 1) {
      // With a credit of 0.25 at 10 bytes a second this is 75 ms, cut short if `wait` is less.
      const auto until_a_byte = duration<double>((1 - m_credit) / rate);
      std::this_thread::sleep_for(std::min<duration<double>>(until_a_byte, wait));
      return true;
    }
    most = std::min(most, static_cast<std::size_t>(m_credit));
  }
  pollfd polled{m_master, POLLIN, 0};
  if (poll(&polled, 1, static_cast<int>(wait.count())) <= 0) return true;
  char bytes[65536];
  const ssize_t count = read(m_master, bytes, most);
  // An interrupted read leaves the terminal open; end of file or another error, such as Linux's
  // EIO once the program's side is closed, ends it.
  if (count <= 0) return count < 0 && errno == EINTR;
  m_credit -= static_cast<double>(count);
  m_last_byte_at = steady_clock::now();
  m_output.append(bytes, static_cast<std::size_t>(count));
  answer_queries();
  return true;
}

void PtyTerminal::answer_queries() {
  if (m_far_end.answers == Answers::None) return;
  std::string replies;
  const auto answer = [&](const char* reply) {
    replies += reply;
    ++m_answered;
  };
  std::size_t at = m_looked_at;
  for (;;) {
    at = m_output.find('\x1b', at);
    // An Esc that is the last byte so far is kept for the next call, which will see what follows
    // it.
    if (at == std::string::npos || at + 1 >= m_output.size()) break;
    if (m_output[at + 1] == '[') {
      std::size_t end = at + 2;
      while (end < m_output.size() && !(m_output[end] >= 0x40 && m_output[end] <= 0x7e)) ++end;
      if (end >= m_output.size()) break;  // the rest comes later
      const std::string params = m_output.substr(at + 2, end - at - 2);
      const char final = m_output[end];
      if (final == 'c' && (params.empty() || params == "0")) {
        answer(m_far_end.answers == Answers::Sixels ? "\x1b[?62;4;22c" : "\x1b[?62;22c");
      } else if (final == 'n' && params == "5") {
        answer("\x1b[0n");
      } else if (final == 'n' && params == "6") {
        answer("\x1b[1;1R");
      }
      at = end + 1;
    } else if (m_output[at + 1] == '_') {
      const std::size_t end = m_output.find("\x1b\\", at + 2);
      if (end == std::string::npos) break;
      const std::string command = m_output.substr(at + 2, end - at - 2);
      if (m_far_end.answers == Answers::Kitty && command.rfind("G", 0) == 0 &&
          command.find("a=q") != std::string::npos) {
        answer("\x1b_Gi=31;OK\x1b\\");
      }
      at = end + 2;
    } else {
      // Other sequences are not skipped whole: the search goes on right after their Esc.
      at += 1;
    }
  }
  // If the output ends in `ESC [ 6`, this stays at that Esc; when the `n` arrives the query is
  // complete and is answered once.
  m_looked_at = at == std::string::npos ? m_output.size() : at;
  if (!replies.empty()) type(replies);
}

bool PtyTerminal::read_until(const std::function<bool(const std::string&)>& done,
                             milliseconds timeout) {
  const auto end = steady_clock::now() + timeout;
  while (!done(m_output)) {
    const auto left = duration_cast<milliseconds>(end - steady_clock::now());
    // Slices of at most 50 ms let `done` be asked again soon after bytes arrive.
    if (left.count() <= 0 || !read_some(std::min(left, milliseconds(50)))) return false;
  }
  return true;
}

std::size_t PtyTerminal::read_for(milliseconds span) {
  const std::size_t before = m_output.size();
  const auto end = steady_clock::now() + span;
  for (auto left = span; left.count() > 0;
       left = duration_cast<milliseconds>(end - steady_clock::now())) {
    if (!read_some(std::min(left, milliseconds(50)))) break;
  }
  return m_output.size() - before;
}

bool PtyTerminal::read_until_quiet(milliseconds quiet, milliseconds timeout) {
  const auto end = steady_clock::now() + timeout;
  while (steady_clock::now() < end) {
    // A closed or stalled terminal also yields 0 bytes and so counts as quiet.
    if (read_for(quiet) == 0) return true;
  }
  return false;
}

int PtyTerminal::unread() const {
  int count = 0;
  return ioctl(m_master, FIONREAD, &count) == 0 ? count : 0;
}

void PtyTerminal::type(const std::string& bytes) {
  const ssize_t written = write(m_master, bytes.data(), bytes.size());
  (void)written;
}

std::optional<int> PtyTerminal::wait_for_exit(milliseconds timeout) {
  const auto end = steady_clock::now() + timeout;
  while (!m_status && steady_clock::now() < end) {
    // The terminal is read on (unless it stalls), so the program's last writes never block it.
    read_some(milliseconds(20));
    int status = 0;
    struct rusage usage {};
    // WNOHANG returns 0 while the program runs, so the loop goes on reading; wait4 also hands over
    // the processor time.
    if (wait4(m_pid, &status, WNOHANG, &usage) == m_pid) {
      // A program killed by signal 9 gives 137.
      m_status = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
      m_cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                      static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    }
  }
  return m_status;
}

}  // namespace kelmori::testing

// SPDX-License-Identifier: MIT
#include "terminal_pty.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace kelmori::testing {

using namespace std::chrono;

PtyTerminal::PtyTerminal(const std::vector<std::string>& arguments,
                         const std::map<std::string, std::string>& env, Size size) {
  struct winsize window {};
  window.ws_col = static_cast<unsigned short>(size.columns);
  window.ws_row = static_cast<unsigned short>(size.rows);
  window.ws_xpixel = static_cast<unsigned short>(size.pixel_width);
  window.ws_ypixel = static_cast<unsigned short>(size.pixel_height);
  std::vector<std::string> words = {KELMORI_BINARY};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  m_pid = forkpty(&m_master, nullptr, nullptr, &window);
  if (m_pid == 0) {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("TMUX");
    setenv("LANG", "C.UTF-8", 1);
    for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
    execv(argv[0], argv.data());
    _exit(127);
  }
}

PtyTerminal::~PtyTerminal() {
  if (m_pid > 0 && !m_status) {
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
  }
  if (m_master >= 0) close(m_master);
}

bool PtyTerminal::read_some(milliseconds wait) {
  pollfd polled{m_master, POLLIN, 0};
  if (poll(&polled, 1, static_cast<int>(wait.count())) <= 0) return true;
  char bytes[65536];
  const ssize_t count = read(m_master, bytes, sizeof bytes);
  if (count <= 0) return count < 0 && errno == EINTR;
  m_output.append(bytes, static_cast<std::size_t>(count));
  return true;
}

bool PtyTerminal::read_until(const std::function<bool(const std::string&)>& done,
                             milliseconds timeout) {
  const auto end = steady_clock::now() + timeout;
  while (!done(m_output)) {
    const auto left = duration_cast<milliseconds>(end - steady_clock::now());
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
    if (read_for(quiet) == 0) return true;
  }
  return false;
}

void PtyTerminal::type(const std::string& bytes) {
  const ssize_t written = write(m_master, bytes.data(), bytes.size());
  (void)written;
}

std::optional<int> PtyTerminal::wait_for_exit(seconds timeout) {
  const auto end = steady_clock::now() + timeout;
  while (!m_status && steady_clock::now() < end) {
    // The terminal is read on, so the program's last writes never block it.
    read_some(milliseconds(20));
    int status = 0;
    struct rusage usage {};
    if (wait4(m_pid, &status, WNOHANG, &usage) == m_pid) {
      m_status = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
      m_cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                      static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    }
  }
  return m_status;
}

}  // namespace kelmori::testing

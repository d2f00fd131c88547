// SPDX-License-Identifier: MIT
#include "host/terminal/terminal_writer.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace kelmori {

TerminalWriter::TerminalWriter(int fd)
    : m_fd(fd), m_is_terminal(isatty(fd) != 0), m_thread([this] { run(); }) {}

TerminalWriter::~TerminalWriter() {
  {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return !m_busy; });
    m_stop = true;
  }
  m_changed.notify_all();
  m_thread.join();
}

bool TerminalWriter::idle() {
  std::lock_guard lock(m_mutex);
  return !m_busy;
}

void TerminalWriter::write(std::string& bytes) {
  {
    std::lock_guard lock(m_mutex);
    if (m_busy || m_error != 0) {
      bytes.clear();
      return;
    }
    m_pending.swap(bytes);
    bytes.clear();
    m_busy = true;
  }
  m_changed.notify_all();
}

void TerminalWriter::drain() {
  std::unique_lock lock(m_mutex);
  m_changed.wait(lock, [&] { return !m_busy; });
}

int TerminalWriter::error() {
  std::lock_guard lock(m_mutex);
  return m_error;
}

std::uint64_t TerminalWriter::bytes_written() {
  std::lock_guard lock(m_mutex);
  return m_written;
}

void TerminalWriter::run() {
  std::unique_lock lock(m_mutex);
  for (;;) {
    m_changed.wait(lock, [&] { return m_stop || m_busy; });
    if (!m_busy) return;
    // The update is this thread's alone while busy.
    lock.unlock();
    const char* data = m_pending.data();
    std::size_t left = m_pending.size();
    int failure = 0;
    std::uint64_t written = 0;
    while (left > 0) {
      const ssize_t n = ::write(m_fd, data, left);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        failure = n < 0 ? errno : EIO;
        break;
      }
      data += n;
      left -= static_cast<std::size_t>(n);
      written += static_cast<std::uint64_t>(n);
    }
    // Done once the terminal has read it all, not when the system has taken it: so a picture
    // goes no faster than the terminal takes it in.
    if (failure == 0 && m_is_terminal) tcdrain(m_fd);
    lock.lock();
    m_written += written;
    if (failure != 0) m_error = failure;
    m_busy = false;
    m_changed.notify_all();
  }
}

}  // namespace kelmori

// SPDX-License-Identifier: MIT
#include "host/terminal/terminal_writer.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace kelmori {

TerminalWriter::TerminalWriter(int fd) : m_fd(fd) {
  // Both ends are non-blocking: wait_for_room() reads until the pipe is empty, and would hang
  // there otherwise.
  if (pipe2(m_wake, O_NONBLOCK | O_CLOEXEC) != 0) m_wake[0] = m_wake[1] = -1;
  // Started last, since run() uses the pipe without taking the lock for it.
  m_thread = std::thread([this] { run(); });
}

TerminalWriter::~TerminalWriter() {
  {
    std::lock_guard lock(m_mutex);
    m_stop = true;
    // run() looks at m_stop only between updates; m_abandon is what ends the one being written.
    m_abandon = true;
  }
  m_changed.notify_all();
  if (m_wake[1] >= 0) {
    const char byte = 0;
    [[maybe_unused]] const ssize_t ignored = ::write(m_wake[1], &byte, 1);
  }
  // The thread may still be polling the pipe, so it is joined before the ends are closed. m_fd is
  // left open.
  m_thread.join();
  for (const int fd : m_wake) {
    if (fd >= 0) close(fd);
  }
}

bool TerminalWriter::idle() {
  std::lock_guard lock(m_mutex);
  return !m_busy;
}

void TerminalWriter::write(std::string& bytes) {
  {
    std::lock_guard lock(m_mutex);
    // The update is dropped without a word, so callers ask idle() first.
    if (m_busy || m_error != 0) {
      bytes.clear();
      return;
    }
    // Swapping hands the text over without a copy and gives the caller the emptied string of the
    // update before.
    m_pending.swap(bytes);
    bytes.clear();
    m_busy = true;
    // An abandoned update leaves this set, which would cut the new one short after its first
    // write.
    m_abandon = false;
  }
  m_changed.notify_all();
}

bool TerminalWriter::drain(TimePoint deadline) {
  std::unique_lock lock(m_mutex);
  // Only m_busy counts, and run() clears it after a failed write too; error() tells the two apart.
  return m_changed.wait_until(lock, deadline, [&] { return !m_busy; });
}

void TerminalWriter::abandon() {
  {
    std::unique_lock lock(m_mutex);
    if (!m_busy) return;
    m_abandon = true;
  }
  if (m_wake[1] >= 0) {
    const char byte = 0;
    [[maybe_unused]] const ssize_t ignored = ::write(m_wake[1], &byte, 1);
  }
  // The thread is never stuck in a write: it lets go within a moment.
  std::unique_lock lock(m_mutex);
  m_changed.wait(lock, [&] { return !m_busy; });
}

bool TerminalWriter::finish(TimePoint deadline, std::chrono::milliseconds stalled) {
  std::uint64_t written = bytes_written();
  for (;;) {
    // Each round lasts `stalled` at most. With 1000 bytes out before a round and 1500 after it,
    // another follows; still 1500 after that one, the rest is dropped.
    if (drain(std::min(deadline, std::chrono::steady_clock::now() + stalled))) return true;
    const std::uint64_t now_written = bytes_written();
    if (now_written == written || std::chrono::steady_clock::now() >= deadline) {
      abandon();
      return false;
    }
    written = now_written;
  }
}

int TerminalWriter::error() {
  std::lock_guard lock(m_mutex);
  return m_error;
}

std::uint64_t TerminalWriter::bytes_written() {
  std::lock_guard lock(m_mutex);
  return m_written;
}

bool TerminalWriter::wait_for_room(std::unique_lock<std::mutex>& lock) {
  if (m_abandon) return false;
  // The poll has no time limit, so the lock is let go for it; abandon() and bytes_written() could
  // not get in otherwise.
  lock.unlock();
  pollfd polled[2] = {{m_fd, POLLOUT, 0}, {m_wake[0], POLLIN, 0}};
  poll(polled, m_wake[0] >= 0 ? 2 : 1, -1);
  char bytes[64];
  // A byte left in the pipe would make every later poll return at once, and the thread would spin.
  while (m_wake[0] >= 0 && read(m_wake[0], bytes, sizeof bytes) > 0) {
  }
  lock.lock();
  return !m_abandon;
}

void TerminalWriter::run() {
  std::unique_lock lock(m_mutex);
  for (;;) {
    m_changed.wait(lock, [&] { return m_stop || m_busy; });
    // Not busy here means m_stop woke it.
    if (!m_busy) return;
    // The update is this thread's alone while busy.
    const char* data = m_pending.data();
    std::size_t left = m_pending.size();
    int failure = 0;
    while (left > 0) {
      lock.unlock();
      const ssize_t n = ::write(m_fd, data, left);
      // Kept before the lock is taken again, which may change errno.
      const int error = errno;
      lock.lock();
      if (n > 0) {
        data += n;
        left -= static_cast<std::size_t>(n);
        m_written += static_cast<std::uint64_t>(n);
        // A terminal that keeps taking a little may never lead to wait_for_room(), so the flag is
        // looked at here as well.
        if (m_abandon) break;
        continue;
      }
      if (n < 0 && error == EINTR) continue;
      if (n < 0 && (error == EAGAIN || error == EWOULDBLOCK)) {
        if (!wait_for_room(lock)) break;
        continue;
      }
      // A write of 0 bytes sets no errno, so EIO stands for it.
      failure = n < 0 ? error : EIO;
      break;
    }
    // Never reset, so write() drops each update from here on.
    if (failure != 0) m_error = failure;
    m_pending.clear();
    m_busy = false;
    m_changed.notify_all();
  }
}

}  // namespace kelmori

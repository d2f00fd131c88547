// SPDX-License-Identifier: MIT
#include "host/native_session/first_frame_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace kelmori {

// Logs when the first picture is shown, at most once. m_fd carries the whole state: presented()
// writes the line, closes it and sets -1, so later calls return at once and the destructor has
// nothing left to close.
FirstFrameLog::FirstFrameLog(std::int64_t start_time_of_day)
    : m_start_time_of_day(start_time_of_day) {
  if (std::getenv("KELMORI_FIRST_FRAME_LOG") != nullptr) {
    // A failed fcntl returns -1, which simply leaves logging off; 3 keeps the copy clear of the
    // standard descriptors.
    m_fd = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  }
}

FirstFrameLog::~FirstFrameLog() {
  if (m_fd >= 0) close(m_fd);
}

void FirstFrameLog::presented() {
  if (m_fd < 0) return;
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const long long micros = std::chrono::duration_cast<std::chrono::microseconds>(now).count();
  char line[120];
  const int length = std::snprintf(
      line, sizeof line,
      "kelmori: first frame on view at %lld.%06lld (time of day at start: %lld ticks)\n",
      micros / 1000000, micros % 1000000, static_cast<long long>(m_start_time_of_day));
  [[maybe_unused]] const ssize_t written = write(m_fd, line, static_cast<std::size_t>(length));
  close(m_fd);
  m_fd = -1;
}

}  // namespace kelmori

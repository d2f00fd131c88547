// SPDX-License-Identifier: MIT
#include "host/stderr/silenced_stderr.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace kelmori {

// Redirects descriptor 2 itself, so output that bypasses stdio is silenced too; if opening or
// duplicating fails, stderr stays as it was.
SilencedStderr::SilencedStderr() {
  std::fflush(stderr);
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null < 0) return;
  // From 3 up, so the copy never takes a closed standard stream's number.
  m_saved = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  if (m_saved >= 0) dup2(null, STDERR_FILENO);
  close(null);
}

SilencedStderr::~SilencedStderr() {
  if (m_saved < 0) return;
  // Anything still buffered goes to /dev/null before descriptor 2 is restored.
  std::fflush(stderr);
  dup2(m_saved, STDERR_FILENO);
  close(m_saved);
}

}  // namespace kelmori

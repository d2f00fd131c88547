// SPDX-License-Identifier: MIT
#include "host/recorders/shared/staged_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "host/recorders/shared/staging.h"
#include "host/signals/interrupt.h"

namespace kelmori {
namespace {

// Stages a recording beside its target. The constructor locks the target, clears leftovers, notes
// the mode of a regular file about to be replaced and creates an empty temporary file. The caller
// writes to that path, then commit() applies the noted mode and renames the file onto the target.
// Without a successful commit() the destructor removes it.
[[noreturn]] void fail(const std::string& target, const std::string& why) {
  throw std::runtime_error("cannot write " + target + ": " + why);
}

}  // namespace

StagedFile::StagedFile(std::string target)
    : m_target(std::move(target)), m_lock(m_target, "cannot write " + m_target) {
  namespace fs = std::filesystem;
  const fs::path path(m_target);
  std::error_code error;
  if (fs::is_directory(path, error)) fail(m_target, "a folder of that name is in the way");
  // Runs with m_lock already held, so what it clears is not another running recording's work.
  remove_stale_staging(path);
  // A hidden name in the same folder, so that the final rename stays within one file system.
  m_temporary = staging_path(path).string();
  struct stat replaced {};
  if (stat(m_target.c_str(), &replaced) == 0 && S_ISREG(replaced.st_mode)) {
    // Drops the file type and keeps the permission bits: 0100644 becomes 0644.
    m_mode = replaced.st_mode & 07777;
  }
  const int file = open(m_temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (file < 0) fail(m_target, std::strerror(errno));
  close(file);
  remove_on_second_signal(m_temporary.c_str());
}

StagedFile::~StagedFile() {
  if (m_committed) return;
  remove_on_second_signal(nullptr);
  std::remove(m_temporary.c_str());
}

std::string StagedFile::failure(std::string message) const {
  const std::size_t at = message.find(m_temporary);
  if (at != std::string::npos) message.replace(at, m_temporary.size(), m_target);
  struct stat written {};
  // The constructor's file is empty, so a failure before any content reached it says nothing of a
  // partial recording.
  if (!m_committed && stat(m_temporary.c_str(), &written) == 0 && written.st_size > 0) {
    message += "; the partial recording was removed";
  }
  return message;
}

void StagedFile::commit() {
  // Before the rename, so that the target never appears with the temporary file's mode.
  if (m_mode && chmod(m_temporary.c_str(), *m_mode) != 0) fail(m_target, std::strerror(errno));
  if (std::rename(m_temporary.c_str(), m_target.c_str()) != 0) fail(m_target, std::strerror(errno));
  remove_on_second_signal(nullptr);
  m_committed = true;
}

}  // namespace kelmori

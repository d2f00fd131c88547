// SPDX-License-Identifier: MIT
#include "host/recorders/shared/target_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>

namespace kelmori {

TargetLock::TargetLock(const std::filesystem::path& target, const std::string& failure) {
  namespace fs = std::filesystem;
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  std::error_code error;
  // A missing folder is not made on the way: a mistyped path would scatter recordings.
  if (!fs::exists(folder, error)) {
    throw std::runtime_error(failure + ": the folder " + folder.string() + " does not exist");
  }
  if (!fs::is_directory(folder, error)) {
    throw std::runtime_error(failure + ": " + folder.string() + " is not a folder");
  }
  m_path = folder / ("." + target.filename().string() + ".lock");
  for (;;) {
    m_file = open(m_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (m_file < 0) throw std::runtime_error(failure + ": " + std::strerror(errno));
    if (flock(m_file, LOCK_EX | LOCK_NB) != 0) {
      const int why = errno;
      close(m_file);
      if (why == EWOULDBLOCK) {
        throw std::runtime_error(failure + ": another recording into it is running");
      }
      throw std::runtime_error(failure + ": " + std::strerror(why));
    }
    // The holder before removes the file as it lets go: a lock taken on the removed file
    // holds nothing, so take it again on the file that now has the name.
    struct stat held {};
    struct stat named {};
    if (fstat(m_file, &held) == 0 && stat(m_path.c_str(), &named) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
      return;
    }
    close(m_file);
  }
}

TargetLock::~TargetLock() {
  // Removed while still held, so that no one else takes a lock on the name meanwhile.
  unlink(m_path.c_str());
  close(m_file);
}

}  // namespace kelmori

// SPDX-License-Identifier: MIT
#include "host/recorders/shared/staged_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include "host/recorders/shared/staging.h"

namespace kelmori {
namespace {

namespace fs = std::filesystem;

// Puts the folder `staged` in place of the folder `target`, in one step where the file system
// can exchange two names, elsewhere by moving the old one aside first (which leaves a moment
// with no folder at the target). Afterwards the old folder has the name `staged`, if it can.
bool swap_folders(const fs::path& staged, const fs::path& target) {
#ifdef RENAME_EXCHANGE
  if (renameat2(AT_FDCWD, staged.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
    return true;
  }
  if (errno != EINVAL && errno != ENOSYS) return false;
#endif
  const fs::path aside = staged.string() + "-old";
  if (std::rename(target.c_str(), aside.c_str()) != 0) return false;
  if (std::rename(staged.c_str(), target.c_str()) != 0) {
    const int why = errno;
    std::rename(aside.c_str(), target.c_str());
    errno = why;
    return false;
  }
  std::rename(aside.c_str(), staged.c_str());
  return true;
}

}  // namespace

fs::path folder_target_path(const std::string& target) {
  std::string name = target;
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  fs::path path(name);
  const std::string last = path.filename().string();
  if (last == "." || last == ".." || last.empty()) path = fs::absolute(path).lexically_normal();
  name = path.string();
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  path = name;
  std::error_code error;
  if (fs::is_symlink(path, error) && fs::is_directory(path, error)) {
    path = fs::canonical(path, error);
  }
  return path;
}

StagedFolder::StagedFolder(const std::string& target)
    : m_target(target),
      m_final(folder_target_path(target)),
      m_lock(m_final, "cannot record into the folder " + target) {
  check_replaceable();
  remove_stale_staging(m_final);
  m_staged = staging_path(m_final);
  if (mkdir(m_staged.c_str(), 0777) != 0) {
    throw std::runtime_error("cannot record into the folder " + m_target + ": " +
                             std::strerror(errno));
  }
}

StagedFolder::~StagedFolder() {
  if (!m_committed) remove_folder_recording(m_staged);
}

void StagedFolder::check_replaceable() const {
  const std::string failure = "cannot record into the folder " + m_target + ": ";
  std::error_code error;
  const fs::file_status status = fs::status(m_final, error);
  if (!fs::exists(status)) return;
  if (!fs::is_directory(status))
    throw std::runtime_error(failure + "a file of that name is in the way");
  // The files go in by replacing the folder; one that may not be written stays as it is.
  if (access(m_final.c_str(), W_OK | X_OK) != 0) {
    throw std::runtime_error(failure + std::strerror(errno));
  }
  for (fs::directory_iterator entry(m_final, error), end; entry != end; entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    if (!is_folder_recording_file(name) || entry->is_directory(error)) {
      throw std::runtime_error(failure + "it holds " + name +
                               ", which is not a recording's; name a new or empty folder");
    }
  }
  if (error) throw std::runtime_error(failure + error.message());
}

std::string StagedFolder::naming_target(std::string message) const {
  const std::string staged = m_staged.string();
  for (std::size_t at = 0; (at = message.find(staged, at)) != std::string::npos;) {
    message.replace(at, staged.size(), m_target);
    at += m_target.size();
  }
  return message;
}

void StagedFolder::commit() {
  const std::string failure = "cannot record into the folder " + m_target + ": ";
  std::error_code error;
  if (!fs::exists(m_final, error)) {
    if (std::rename(m_staged.c_str(), m_final.c_str()) != 0) {
      throw std::runtime_error(failure + std::strerror(errno));
    }
    m_committed = true;
    return;
  }
  // Checked again: something may have been put in it while the run went on.
  check_replaceable();
  struct stat old {};
  if (stat(m_final.c_str(), &old) == 0) chmod(m_staged.c_str(), old.st_mode & 07777);
  if (!swap_folders(m_staged, m_final)) throw std::runtime_error(failure + std::strerror(errno));
  m_committed = true;
  // The old recording now has the staged name; should removing it be cut short, the next
  // recording into the target removes the rest.
  remove_folder_recording(m_staged);
}

}  // namespace kelmori

// SPDX-License-Identifier: MIT
#pragma once
#include <sys/types.h>
#include <optional>
#include <string>

#include "host/recorders/shared/target_lock.h"

namespace kelmori {

// A file written under a temporary name beside its target and renamed onto the target only
// once it is complete: the target is always either what it was before or the whole new file,
// and a file it replaces keeps its mode. Until then the temporary file is removed when the
// object goes away, and also when a second interrupt ends the process (see InterruptGuard);
// what a killed recording left is removed by the next one into the same target. Only one
// recording at a time writes a target (see TargetLock).
class StagedFile {
 public:
  // Creates the empty temporary file, which shows at once whether the target's folder can be
  // written. Throws std::runtime_error naming the target when it cannot, or when another
  // recording into the target is running.
  explicit StagedFile(std::string target);
  ~StagedFile();
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  // Where to write the content.
  const std::string& path() const { return m_temporary; }
  const std::string& target() const { return m_target; }
  // Puts the content in place of the target. Throws std::runtime_error when it cannot.
  void commit();
  // The message of a failure while the content was written, as the user should read it: the
  // target named in place of the temporary file, and, when some of the content had been
  // written, that it goes (as the object's end removes it), in the words a folder uses.
  std::string failure(std::string message) const;

 private:
  std::string m_target;
  TargetLock m_lock;
  std::string m_temporary;
  std::optional<mode_t> m_mode;  // of the file the target replaces
  bool m_committed = false;
};

}  // namespace kelmori

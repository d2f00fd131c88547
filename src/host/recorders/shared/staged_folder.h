// SPDX-License-Identifier: MIT
#pragma once
#include <filesystem>
#include <string>

#include "host/recorders/shared/target_lock.h"

namespace kelmori {

// A folder recording written into a new hidden folder beside its target, ".NAME.part-PID",
// and swapped in for the target only once it is complete: the target holds either the
// recording it held before, untouched, or exactly the new one's files, never a mix. A target
// that exists must be a folder holding nothing but a recording's files (or nothing), which
// the new recording replaces, keeping the folder's mode. Until then the new folder is removed
// when the object goes away; what a killed recording left is removed by the next one into the
// same target. Only one recording at a time writes a target (see TargetLock).
class StagedFolder {
 public:
  // Checks the target and creates the new folder. Throws std::runtime_error naming the target
  // when it cannot be recorded into.
  explicit StagedFolder(const std::string& target);
  ~StagedFolder();
  StagedFolder(const StagedFolder&) = delete;
  StagedFolder& operator=(const StagedFolder&) = delete;

  // Where to write the files.
  const std::filesystem::path& path() const { return m_staged; }
  // `message` with the staged folder's name replaced by the target's, as the user named it.
  std::string naming_target(std::string message) const;
  // Puts the new recording in place of the target. Throws std::runtime_error when it cannot.
  void commit();

 private:
  // Throws unless the target, if it exists, is a folder of a recording that may be replaced.
  void check_replaceable() const;

  std::string m_target;           // as given, for messages
  std::filesystem::path m_final;  // where the recording goes
  TargetLock m_lock;
  std::filesystem::path m_staged;
  bool m_committed = false;
};

// Where a folder recording named `target` goes: trailing slashes dropped, "." and ".." made
// into a named folder, a symbolic link to a folder followed.
std::filesystem::path folder_target_path(const std::string& target);

}  // namespace kelmori

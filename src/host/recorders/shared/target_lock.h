// SPDX-License-Identifier: MIT
#pragma once
#include <filesystem>
#include <string>

namespace kelmori {

// The one recording into a target at a time: a lock file beside the target, ".NAME.lock",
// held with flock() for as long as the object lives and removed with it. The kernel lets go
// of the lock when the process ends in any way, so a killed recording never blocks the next.
class TargetLock {
 public:
  // `failure` starts the message of any error ("cannot write demo.mp4"). Throws
  // std::runtime_error when the target's folder does not exist or cannot be written, and
  // when another recording holds the lock.
  TargetLock(const std::filesystem::path& target, const std::string& failure);
  ~TargetLock();
  TargetLock(const TargetLock&) = delete;
  TargetLock& operator=(const TargetLock&) = delete;

 private:
  std::filesystem::path m_path;
  int m_file = -1;
};

}  // namespace kelmori

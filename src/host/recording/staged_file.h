#pragma once
#include <string>

namespace kelmori {

// A file written under a temporary name beside its target and renamed onto the target only
// once it is complete: the target is always either what it was before or the whole new file.
// Until then the temporary file is removed when the object goes away, and also when a
// second interrupt ends the process (see InterruptGuard).
class StagedFile {
 public:
  // Creates the empty temporary file, which shows at once whether the target's folder can be
  // written. Throws std::runtime_error naming the target when it cannot.
  explicit StagedFile(std::string target);
  ~StagedFile();
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  // Where to write the content.
  const std::string& path() const { return m_temporary; }
  const std::string& target() const { return m_target; }
  // Puts the content in place of the target. Throws std::runtime_error when it cannot.
  void commit();

 private:
  std::string m_target;
  std::string m_temporary;
  bool m_committed = false;
};

}  // namespace kelmori

// SPDX-License-Identifier: MIT
#pragma once

namespace kelmori {

// While alive, whatever the process writes to standard error goes nowhere. Held around the
// calls into libraries that print their own diagnostics there (libasound looking for a sound
// device, libwayland looking for a session), so that only the program's own one-line messages
// reach the user; the libraries' reasons still come back through their error results.
class SilencedStderr {
 public:
  SilencedStderr();
  ~SilencedStderr();
  SilencedStderr(const SilencedStderr&) = delete;
  SilencedStderr& operator=(const SilencedStderr&) = delete;

 private:
  int m_saved = -1;
};

}  // namespace kelmori

// SPDX-License-Identifier: MIT
#include "host/recorders/shared/staging.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <system_error>

namespace kelmori {
namespace {

// Names, recognises and clears the hidden files and folders a recording is staged in.
// staging_path() and remove_stale_staging() share one prefix, so what one process staged another
// can find and tie to its process number. Cleaning up must come before this process stages
// anything for the same target, since its own number counts as stale.
bool all_digits(const std::string& text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

// The staging name's prefix for `target`: ".NAME.part-".
std::string staging_prefix(const std::filesystem::path& target) {
  return "." + target.filename().string() + ".part-";
}

bool still_runs(const std::string& pid) {
  errno = 0;
  const long number = std::strtol(pid.c_str(), nullptr, 10);
  // Digits too many for a long set ERANGE, which is why errno is cleared first; such a number
  // counts as not running.
  if (number <= 0 || errno != 0) return false;
  // Signal 0 delivers nothing and only tests for the process; failing with EPERM still means that
  // it exists.
  return kill(static_cast<pid_t>(number), 0) == 0 || errno != ESRCH;
}

}  // namespace

std::filesystem::path staging_path(const std::filesystem::path& target) {
  return target.parent_path() / (staging_prefix(target) + std::to_string(getpid()));
}

bool is_folder_recording_file(const std::string& name) {
  constexpr std::string_view kFrame = "frame-", kPng = ".png";
  if (name == "audio.wav") return true;
  // At least six digits: "frame-000123.png" has exactly the 16 characters needed, and longer
  // numbers pass too.
  if (name.size() < kFrame.size() + 6 + kPng.size()) return false;
  if (!name.starts_with(kFrame) || !name.ends_with(kPng)) return false;
  return all_digits(name.substr(kFrame.size(), name.size() - kFrame.size() - kPng.size()));
}

void remove_folder_recording(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  std::error_code error;
  for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
       entry.increment(error)) {
    if (is_folder_recording_file(entry->path().filename().string()) &&
        !entry->is_directory(error)) {
      // A file that cannot be removed does not end the loop, as increment() sets `error` anew
      // before it is tested.
      fs::remove(entry->path(), error);
    }
  }
  fs::remove(folder, error);  // only when it is empty
}

void remove_stale_staging(const std::filesystem::path& target) {
  namespace fs = std::filesystem;
  const std::string prefix = staging_prefix(target);
  // A bare name such as "demo.gif" has an empty parent, which cannot be listed.
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  std::error_code error;
  for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
       entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    if (!name.starts_with(prefix)) continue;
    const std::string pid = name.substr(prefix.size());
    // A staging name with this process's number is left from an earlier process of that
    // number: this one has not begun its own yet.
    if (!all_digits(pid) || (pid != std::to_string(getpid()) && still_runs(pid))) continue;
    std::error_code ignored;
    if (entry->is_directory(ignored)) {
      remove_folder_recording(entry->path());
    } else {
      fs::remove(entry->path(), ignored);
    }
  }
}

}  // namespace kelmori

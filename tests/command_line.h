#pragma once
#include <filesystem>
#include <string>

namespace kelmori::testing {

// What a run of the built program gave.
struct CommandResult {
  int exit_code;       // -1 when it did not exit normally
  std::string output;  // stdout and stderr together
};

// Runs build/kelmori with the arguments (a shell word list) and waits for it.
CommandResult run_kelmori(const std::string& arguments);

// A path of the test's own under the temporary folder, removed if it was there; named by the
// process, so that builds and test processes run side by side keep apart.
std::filesystem::path scratch_path(const std::string& name);

std::string read_file(const std::filesystem::path& path);

}  // namespace kelmori::testing

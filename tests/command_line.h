// SPDX-License-Identifier: MIT
#pragma once
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace kelmori::testing {

// What a run of the built program gave.
struct CommandResult {
  int exit_code;       // -1 when it did not exit normally
  std::string output;  // stdout and stderr together (run_shell: what the command line sends)
};

// Runs a shell command line and waits for it: its exit code and what it wrote on stdout.
CommandResult run_shell(const std::string& command);

// Runs build/kelmori with the arguments (a shell word list) and waits for it.
CommandResult run_kelmori(const std::string& arguments);

// What a run of the built program gave, its two streams apart.
struct SeparateStreams {
  int exit_code = -1;  // -1 when it did not exit normally
  std::string out;
  std::string err;
  bool killed = false;  // still running at the deadline, and killed then
};

// Runs build/kelmori with exactly these arguments (no shell), stdin from /dev/null and no
// display to open a window on, so that an option the program wrongly takes ends the run at
// once instead of playing. A run still going after `deadline` is killed.
SeparateStreams run_kelmori_apart(const std::vector<std::string>& arguments,
                                  std::chrono::seconds deadline);

// As run_kelmori_apart(), with the program's address space limited to `address_space_kb`
// kilobytes (as `ulimit -v` limits it).
SeparateStreams run_kelmori_within(long address_space_kb, const std::vector<std::string>& arguments,
                                   std::chrono::seconds deadline);

// Runs build/kelmori with these arguments, its stdout and stderr on a pseudo-terminal of its
// own (stdin from /dev/null); `out` is what it wrote there, line ends as the terminal turns
// them ("\r\n").
SeparateStreams run_kelmori_on_a_terminal(const std::vector<std::string>& arguments,
                                          std::chrono::seconds deadline);

// Starts build/kelmori with these arguments (stdin from /dev/null, no display), not waiting
// for it: its process id, or -1.
pid_t start_kelmori(const std::vector<std::string>& arguments);

// Waits for a process started by start_kelmori() to end, for at most `deadline`; one still
// there then is killed and false returned, so that a run that never ends fails its test
// instead of hanging the suite. `status` is waitpid()'s.
bool ends_within(pid_t pid, std::chrono::seconds deadline, int& status);

// Waits, for at most a minute, until an entry whose name begins with `prefix` is in
// `folder`.
bool appears_within_a_minute(const std::filesystem::path& folder, const std::string& prefix);

// A path of the test's own under the temporary folder, removed if it was there; named by the
// process, so that builds and test processes run side by side keep apart.
std::filesystem::path scratch_path(const std::string& name);
// The same, made as an empty folder.
std::filesystem::path scratch_folder(const std::string& name);

std::string read_file(const std::filesystem::path& path);

}  // namespace kelmori::testing

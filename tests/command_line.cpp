// SPDX-License-Identifier: MIT
#include "command_line.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string_view>
#include <thread>
#include <utility>

// Runs command lines and the program under test, capturing what they write and how they end, and
// helps tests with waiting, scratch paths and file contents. The two popen routes return one
// merged or stdout-only text. The others go through posix_spawn with a word list turned into argv
// and an environment stripped of displays; the capturing ones hand their read ends to collect(),
// which drains, closes and reaps. start_kelmori() only spawns, so its caller has to reap the
// process, normally through ends_within().
extern char** environ;

namespace kelmori::testing {

CommandResult run_shell(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return {-1, "cannot start " + command};
  std::string output;
  std::array<char, 8192> buffer;
  while (const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) {
    output.append(buffer.data(), n);
  }
  const int status = pclose(pipe);
  // The status is that of the shell popen() starts: a command ending in exit 3 gives 3, and a
  // shell ended by a signal gives -1.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

CommandResult run_kelmori(const std::string& arguments) {
  // Adjacent literals join at compile time, so KELMORI_BINARY must be a string literal. The
  // redirection stands last and sends stderr into the same pipe as stdout.
  return run_shell(KELMORI_BINARY " " + arguments + " 2>&1");
}

namespace {

std::vector<std::string> program_and(const std::vector<std::string>& arguments) {
  std::vector<std::string> words = {KELMORI_BINARY};
  words.insert(words.end(), arguments.begin(), arguments.end());
  return words;
}

// The pointers lead into the strings themselves, so `words` must outlive the result and stay
// unchanged while it is used. The closing null ends the list, as exec requires.
std::vector<char*> pointers_to(std::vector<std::string>& words) {
  std::vector<char*> pointers;
  for (std::string& word : words) pointers.push_back(word.data());
  pointers.push_back(nullptr);
  return pointers;
}

// The environment without a display to open a window on.
std::vector<char*> environment_without_display() {
  // The entries are borrowed from environ, not copied, so the result holds only while the
  // environment is left alone.
  std::vector<char*> envp;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    const std::string_view name(*variable);
    if (name.starts_with("DISPLAY=") || name.starts_with("WAYLAND_DISPLAY=")) continue;
    envp.push_back(*variable);
  }
  envp.push_back(nullptr);
  return envp;
}

// Reads the streams as they come until each has ended (read gives 0, or EIO for a terminal
// whose other side has closed), so that none fills and stalls the program; past the deadline
// the program is killed. Then waits for its exit.
void collect(pid_t pid, std::vector<std::pair<int, std::string*>> streams,
             std::chrono::seconds deadline, SeparateStreams& result) {
  const auto give_up = std::chrono::steady_clock::now() + deadline;
  std::vector<pollfd> polled;
  // polled[i] and streams[i] describe the same stream; a finished entry is therefore marked, not
  // erased.
  for (const auto& [fd, text] : streams) polled.push_back({fd, POLLIN, 0});
  std::size_t open_streams = polled.size();
  while (open_streams > 0) {
    // Worked out anew each round, so a program that keeps writing cannot push its deadline back.
    // Less than a millisecond left truncates to 0 and counts as past.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        give_up - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      kill(pid, SIGKILL);
      result.killed = true;
      break;
    }
    if (poll(polled.data(), polled.size(), static_cast<int>(left.count())) < 0 && errno != EINTR) {
      break;
    }
    for (std::size_t i = 0; i < polled.size(); ++i) {
      // poll() skips negative descriptors. Testing for any event, not just POLLIN, lets a hang-up
      // reach read(), which then reports the end.
      if (polled[i].fd < 0 || polled[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = read(polled[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        streams[i].second->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(polled[i].fd);
        polled[i].fd = -1;
        --open_streams;
      }
    }
  }
  for (const pollfd& stream : polled) {
    if (stream.fd >= 0) close(stream.fd);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A run ended by a signal, the deadline's SIGKILL included, keeps the default exit code of -1.
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
}

// Spawns words[0] with the rest as its arguments, stdin from /dev/null and no display, and
// collects its two streams.
SeparateStreams run_apart(std::vector<std::string> words, std::chrono::seconds deadline) {
  SeparateStreams result;
  // argv points into this function's own copy of `words`, which lives until the run is over.
  const std::vector<char*> argv = pointers_to(words);
  const std::vector<char*> envp = environment_without_display();
  int out[2], err[2];
  if (pipe(out) != 0 || pipe(err) != 0) return result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  // The actions run in the order added, so the pipe ends are closed only after the write ends have
  // been duplicated onto 1 and 2.
  for (const int end : {out[0], out[1], err[0], err[1]}) {
    posix_spawn_file_actions_addclose(&actions, end);
  }
  pid_t pid = 0;
  const bool started = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(),
                                   const_cast<char* const*>(envp.data())) == 0;
  posix_spawn_file_actions_destroy(&actions);
  // While the parent held a write end, read() would never give 0 and collect() would wait until
  // the deadline.
  close(out[1]);
  close(err[1]);
  if (!started) {
    close(out[0]);
    close(err[0]);
    result.err = "cannot start " + words[0];
    return result;
  }
  collect(pid, {{out[0], &result.out}, {err[0], &result.err}}, deadline, result);
  return result;
}

}  // namespace

SeparateStreams run_kelmori_apart(const std::vector<std::string>& arguments,
                                  std::chrono::seconds deadline) {
  return run_apart(program_and(arguments), deadline);
}

SeparateStreams run_kelmori_within(long address_space_kb, const std::vector<std::string>& arguments,
                                   std::chrono::seconds deadline) {
  // After -c and its command string, sh takes the next word as $0 and the rest as "$@", so the
  // arguments pass through without being split again. exec keeps the process id, so a kill and the
  // exit code concern the program, not a shell around it.
  std::vector<std::string> words = {
      "/bin/sh", "-c", "ulimit -v " + std::to_string(address_space_kb) + " && exec \"$0\" \"$@\""};
  const std::vector<std::string> program = program_and(arguments);
  words.insert(words.end(), program.begin(), program.end());
  return run_apart(std::move(words), deadline);
}

SeparateStreams run_kelmori_on_a_terminal(const std::vector<std::string>& arguments,
                                          std::chrono::seconds deadline) {
  SeparateStreams result;
  std::vector<std::string> words = program_and(arguments);
  const std::vector<char*> argv = pointers_to(words);
  const std::vector<char*> envp = environment_without_display();
  const int terminal = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (terminal < 0 || grantpt(terminal) != 0 || unlockpt(terminal) != 0) {
    if (terminal >= 0) close(terminal);
    result.err = "no pseudo-terminal";
    return result;
  }
  // The program's side is opened only in the program, so that its end is the terminal's end.
  const std::string side = ptsname(terminal);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, side.c_str(), O_RDWR | O_NOCTTY, 0);
  // Both streams share one terminal, so their text arrives in the order written and `err` stays
  // empty unless the start fails.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = 0;
  const bool started = posix_spawn(&pid, KELMORI_BINARY, &actions, nullptr, argv.data(),
                                   const_cast<char* const*>(envp.data())) == 0;
  posix_spawn_file_actions_destroy(&actions);
  if (!started) {
    close(terminal);
    result.err = "cannot start " KELMORI_BINARY;
    return result;
  }
  collect(pid, {{terminal, &result.out}}, deadline, result);
  return result;
}

pid_t start_kelmori(const std::vector<std::string>& arguments) {
  std::vector<std::string> words = program_and(arguments);
  const std::vector<char*> argv = pointers_to(words);
  const std::vector<char*> envp = environment_without_display();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Only stdin is replaced; stdout and stderr are inherited from the test process.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  pid_t pid = 0;
  const bool started = posix_spawn(&pid, KELMORI_BINARY, &actions, nullptr, argv.data(),
                                   const_cast<char* const*>(envp.data())) == 0;
  posix_spawn_file_actions_destroy(&actions);
  return started ? pid : -1;
}

bool ends_within(pid_t pid, std::chrono::seconds deadline, int& status) {
  const auto give_up = std::chrono::steady_clock::now() + deadline;
  while (std::chrono::steady_clock::now() < give_up) {
    // With WNOHANG, waitpid() gives 0 while the process runs. A match has also reaped it, so the
    // id must not be used afterwards.
    if (waitpid(pid, &status, WNOHANG) == pid) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  kill(pid, SIGKILL);
  // SIGKILL does not reap, hence the second wait. A process that ended just before the kill still
  // reports its own exit in `status`, though the result is false.
  waitpid(pid, &status, 0);
  return false;
}

bool appears_within_a_minute(const std::filesystem::path& folder, const std::string& prefix) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  do {
    std::error_code error;
    // With the error code, a folder that does not exist yet gives an empty range instead of
    // throwing, and the next round tries again.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
      if (entry.path().filename().string().starts_with(prefix)) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  } while (std::chrono::steady_clock::now() < give_up);
  return false;
}

std::filesystem::path scratch_path(const std::string& name) {
  // For process 4242 and the name "a", the last part is kelmori-test-4242-a; the same name used
  // twice in one process gives the same path.
  const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     ("kelmori-test-" + std::to_string(getpid()) + "-" + name);
  std::filesystem::remove_all(path);
  return path;
}

std::filesystem::path scratch_folder(const std::string& name) {
  const std::filesystem::path path = scratch_path(name);
  std::filesystem::create_directories(path);
  return path;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  // A file that cannot be opened gives an empty string, just as an empty one does.
  content << in.rdbuf();
  return content.str();
}

}  // namespace kelmori::testing

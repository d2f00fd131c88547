// SPDX-License-Identifier: MIT
// Faults of the recorder's storage: a folder or file that cannot be written, and the disk
// filling up in the middle of a recording. Each must end with one clear line, exit code 1
// and nothing of the recording left behind. The disk is filled honestly: a frame's name
// points at /dev/full (every write fails with "No space left on device"), or the file size
// limit (RLIMIT_FSIZE, with SIGXFSZ ignored) makes a write fail with "File too large".
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Result {
  int exit_code;
  std::string output;  // stdout and stderr together
};

// How the child runs: as a user that the folder's permissions apply to (root is let
// through anyway), and with a limit on the size of any file it writes.
struct Child {
  bool unprivileged = false;
  rlim_t file_size_limit = RLIM_INFINITY;
};

// Runs `binary` with `arguments` in a child process and collects what it prints.
Result run(const std::string& binary, const std::vector<std::string>& arguments,
           const Child& child) {
  int out[2];
  if (pipe(out) != 0) return {-1, "no pipe"};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(out[1], 2);
    close(out[0]);
    close(out[1]);
    if (child.file_size_limit != RLIM_INFINITY) {
      std::signal(SIGXFSZ, SIG_IGN);  // a write beyond the limit fails with EFBIG instead
      const rlimit limit{child.file_size_limit, child.file_size_limit};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (child.unprivileged && geteuid() == 0) {
      // nobody, for whom folder permissions hold. The recorder needs none of the leak
      // suppressions (they are for SDL's libraries), and nobody may not be able to read them.
      unsetenv("LSAN_OPTIONS");
      if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(126);
    }
    std::vector<char*> argv{const_cast<char*>(binary.c_str())};
    for (const std::string& argument : arguments)
      argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(binary.c_str(), argv.data());
    _exit(127);
  }
  close(out[1]);
  std::string output;
  std::array<char, 4096> buffer;
  ssize_t n;
  while ((n = read(out[0], buffer.data(), buffer.size())) > 0) output.append(buffer.data(), n);
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), output};
}

// A scratch folder that the unprivileged user can reach, holding a copy of the program it can
// run (the build folder may not be open to it) and of the video module beside it.
class RecorderFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    m_root = fs::temp_directory_path() / ("kelmori-faults-" + std::to_string(getpid()));
    fs::remove_all(m_root);
    fs::create_directories(m_root);
    fs::permissions(m_root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    m_binary = m_root / "kelmori";
    fs::copy_file(KELMORI_BINARY, m_binary);
    fs::copy_file(fs::path(KELMORI_BINARY).parent_path() / "kelmori-video.so",
                  m_root / "kelmori-video.so");
  }
  void TearDown() override {
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(m_root, error)) {
      fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, error);
    }
    fs::remove_all(m_root, error);
  }

  // A folder that only its owner may enter and nobody may write.
  fs::path read_only_folder(const std::string& name) {
    const fs::path folder = m_root / name;
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read |
                                fs::perms::others_exec);
    return folder;
  }

  Result kelmori(std::vector<std::string> arguments, const Child& child = {}) {
    arguments.push_back("--quiet");
    return run(m_binary.string(), arguments, child);
  }

  // Everything in a folder, hidden files included.
  static std::vector<std::string> contents(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path m_root;
  fs::path m_binary;
};

// One line, "kelmori: ...", with the cause in it; exit code 1.
void expect_one_clear_line(const Result& result, const std::string& cause) {
  EXPECT_EQ(result.exit_code, 1) << result.output;
  EXPECT_EQ(std::count(result.output.begin(), result.output.end(), '\n'), 1) << result.output;
  EXPECT_EQ(result.output.rfind("kelmori: cannot ", 0), 0u) << result.output;
  EXPECT_NE(result.output.find(cause), std::string::npos) << result.output;
}

// Every output, each where it cannot be written: in a folder nobody may write, under a file
// where its folder should be, and where something else has its name. One line that names the
// target and the cause, exit code 1, and nothing written or left.
TEST_F(RecorderFaults, AnOutputThatCannotBeWrittenEndsWithOneLineAndLeavesNothing) {
  const struct {
    std::string target;
    std::vector<std::string> options;
  } outputs[] = {
      {"frames", {}},    {"title.png", {"--at", "4"}},
      {"demo.mp4", {}},  {"demo.mkv", {}},
      {"demo.webm", {}}, {"demo.avi", {}},
      {"demo.gif", {}},
  };
  const fs::path locked = read_only_folder("locked");
  const fs::path places = m_root / "places";
  fs::create_directories(places);
  std::ofstream(places / "file") << "a file, not a folder";
  for (const auto& output : outputs) {
    const bool folder = output.target.find('.') == std::string::npos;
    // Something else by the target's name: a file where a folder recording goes, a folder
    // where a file goes.
    const fs::path taken = places / output.target;
    if (folder) {
      std::ofstream(taken) << "a file of that name";
    } else {
      fs::create_directory(taken);
    }
    const struct {
      std::string what;
      fs::path target;
      Child child;
      std::string cause;
    } cases[] = {
        {"in a folder nobody may write", locked / output.target, Child{true}, "Permission denied"},
        {"under a file", places / "file" / output.target, Child{},
         (places / "file").string() + " is not a folder"},
        {"where something else has its name", taken, Child{},
         folder ? "a file of that name is in the way" : "a folder of that name is in the way"},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(output.target + " " + c.what);
      const std::vector<std::string> before = contents(places);
      std::vector<std::string> arguments = {"--record", c.target.string()};
      arguments.insert(arguments.end(), output.options.begin(), output.options.end());
      const Result result = kelmori(arguments, c.child);
      expect_one_clear_line(result, c.cause);
      const std::string names =
          (folder ? "kelmori: cannot record into the folder " : "kelmori: cannot write ") +
          c.target.string() + ": ";
      EXPECT_EQ(result.output.rfind(names, 0), 0u) << result.output;
      EXPECT_TRUE(contents(locked).empty());
      EXPECT_EQ(contents(places), before);
    }
  }
}

TEST_F(RecorderFaults, TheDiskFullInTheMiddleEndsWithOneLineAndRemovesThePartialRecording) {
  // Frames over a recording that is there: with a file size limit of 2,000 bytes the title's
  // frames are written, the first larger one (frame 600, at 10 s) is not. The old recording
  // stays as it was and nothing of the new one is left.
  const fs::path frames = m_root / "frames";
  ASSERT_EQ(kelmori({"--record", frames.string(), "--to", "1"}).exit_code, 0);
  const std::vector<std::string> old = contents(frames);
  const Result full = kelmori({"--record", frames.string()}, Child{false, 2000});
  expect_one_clear_line(full, "File too large");
  EXPECT_NE(full.output.find("; the partial recording was removed"), std::string::npos)
      << full.output;
  // The message names the frame in the folder asked for, not the staged folder.
  EXPECT_NE(full.output.find(frames.string() + "/frame-000600.png"), std::string::npos)
      << full.output;
  EXPECT_EQ(full.output.find(".part"), std::string::npos) << full.output;
  EXPECT_EQ(contents(frames), old);
  EXPECT_EQ(old.size(), 61u);
  EXPECT_EQ(contents(m_root).size(), 3u);  // the program, its video module and the frames

  // One file: the size limit is reached part-way through.
  const fs::path files = m_root / "files";
  fs::create_directories(files);
  const std::tuple<std::string, std::vector<std::string>, rlim_t> cases[] = {
      {"a video", {"--record", (files / "demo.mp4").string()}, 256 * 1024},
      {"a picture",
       {"--record", (files / "big.png").string(), "--at", "4", "--size", "1440x1080"},
       4096},
  };
  for (const auto& [what, arguments, limit] : cases) {
    SCOPED_TRACE(what);
    const Result result = kelmori(arguments, Child{false, limit});
    expect_one_clear_line(result, "File too large");
    // In the words a folder's recording uses, whatever the format.
    EXPECT_NE(result.output.find("; the partial recording was removed"), std::string::npos)
        << result.output;
    // The message names no temporary file.
    EXPECT_EQ(result.output.find(".part"), std::string::npos) << result.output;
    EXPECT_TRUE(contents(files).empty());
  }
}

}  // namespace

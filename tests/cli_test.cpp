#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

struct Result {
  int exit_code;
  std::string output;  // stdout and stderr together
};

Result kelmori(const std::string& arguments) {
  const std::string command = std::string(KELMORI_BINARY) + " " + arguments + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  std::string output;
  std::array<char, 4096> buffer;
  while (const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) {
    output.append(buffer.data(), n);
  }
  const int status = pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

fs::path scratch(const std::string& name) {
  // The process id keeps builds that test at the same time apart.
  const fs::path path =
      fs::temp_directory_path() / ("kelmori-cli-" + std::to_string(getpid()) + "-" + name);
  fs::remove_all(path);
  return path;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

TEST(CommandLine, BadOptionsGetOneLineAndExitTwoBeforeAnythingIsWritten) {
  const fs::path out = scratch("bad");
  const std::string cases[] = {
      "--fps 0",
      "--fps 1001",
      "--fps ten",
      "--start-time 25:00:00",
      "--start-time 1:2",
      "--keys 3",
      "--keys 3:banana",
      "--keys -1:break",
      "--frobnicate",
      "--record",
      "--start-time 12:00:60",
  };
  for (const std::string& arguments : cases) {
    const Result result = kelmori("--record " + out.string() + " " + arguments);
    EXPECT_EQ(result.exit_code, 2) << arguments;
    EXPECT_EQ(std::count(result.output.begin(), result.output.end(), '\n'), 1) << result.output;
    EXPECT_EQ(result.output.rfind("kelmori: ", 0), 0u) << result.output;
    EXPECT_FALSE(fs::exists(out)) << arguments;
  }
}

TEST(CommandLine, HelpAndVersionExitZero) {
  const Result help = kelmori("--help");
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.output.find("--record"), std::string::npos);
  const Result version = kelmori("--version");
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.output.rfind("kelmori ", 0), 0u);
}

TEST(Recorder, AFolderThatCannotBeWrittenIsAClearErrorWithExitOne) {
  const fs::path blocker = scratch("blocker");
  std::ofstream(blocker) << "a file, not a folder";
  const Result result = kelmori("--record " + (blocker / "out").string());
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_NE(result.output.find("cannot"), std::string::npos) << result.output;
  fs::remove(blocker);
}

TEST(Recorder, TheSameCommandTwiceGivesTheSameFilesByteForByte) {
  // A short run: the break key at 0.5 s, the prompt answered a second later.
  const fs::path first = scratch("first");
  const fs::path second = scratch("second");
  for (const fs::path& out : {first, second}) {
    const Result result = kelmori("--record " + out.string() + " --fps 30 --keys 0.5:break");
    ASSERT_EQ(result.exit_code, 0) << result.output;
  }
  int frames = 0;
  for (const auto& entry : fs::directory_iterator(first)) {
    const fs::path twin = second / entry.path().filename();
    ASSERT_TRUE(fs::exists(twin)) << twin;
    EXPECT_EQ(read_file(entry.path()), read_file(twin)) << entry.path().filename();
    frames += entry.path().extension() == ".png";
  }
  EXPECT_EQ(frames, 45);  // 1.5 s at 30 frames a second
  EXPECT_TRUE(fs::exists(first / "frame-000044.png"));
  fs::remove_all(first);
  fs::remove_all(second);
}

}  // namespace

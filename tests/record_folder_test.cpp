// SPDX-License-Identifier: MIT
// A folder recording leaves exactly its own files: it is written beside its target and put in
// place of it only once complete, so a re-recording over a longer one leaves no stale frame,
// a failed one leaves the old recording as it was (an interrupted one:
// interrupted_recording_test.cpp), a second recording into the same folder at the same time is
// refused, and what a killed one left is removed by the next.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "command_line.h"

namespace kelmori::testing {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Every file of a folder with its content.
std::map<std::string, std::string> contents_of(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const std::string& name : names_in(folder)) files[name] = read_file(folder / name);
  return files;
}

// What a folder recording of `frames` frames holds.
std::vector<std::string> recording_of(int frames) {
  std::vector<std::string> names;
  for (int i = 0; i < frames; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06d.png", i);
    names.push_back(name);
  }
  names.push_back("audio.wav");
  std::sort(names.begin(), names.end());
  return names;
}

void record(const std::vector<std::string>& arguments) {
  std::vector<std::string> quiet = arguments;
  quiet.push_back("--quiet");
  const SeparateStreams run = run_kelmori_apart(quiet, std::chrono::seconds(120));
  ASSERT_EQ(run.exit_code, 0) << run.err;
}

// A folder of the test's own, with a recording of 300 frames (5 s) in `out`.
class FolderRecording : public ::testing::Test {
 protected:
  void SetUp() override {
    m_root = scratch_path(::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(m_root);
    m_out = m_root / "out";
    record({"--record", m_out.string(), "--to", "5"});
    m_old = contents_of(m_out);
    ASSERT_EQ(names_in(m_out), recording_of(300));
  }
  void TearDown() override { fs::remove_all(m_root); }

  fs::path m_root, m_out;
  std::map<std::string, std::string> m_old;
};

TEST_F(FolderRecording, OverALongerOneLeavesExactlyItsOwnFilesAndNothingBeside) {
  record({"--record", m_out.string(), "--to", "1"});
  EXPECT_EQ(names_in(m_out), recording_of(60));
  // Nothing of the work is left beside it: no staged folder, no lock.
  EXPECT_EQ(names_in(m_root), std::vector<std::string>{"out"});
  // Its frames are the new run's: the first 60 of the old one's, the same moments.
  for (const auto& [name, content] : contents_of(m_out)) {
    if (name != "audio.wav") {
      EXPECT_EQ(content, m_old.at(name)) << name;
    }
  }
}

TEST_F(FolderRecording, TwoAtOnceTheSecondIsRefusedWithOneLineAndTheFirstFinishes) {
  const pid_t first = start_kelmori({"--record", m_out.string(), "--fps", "200", "--quiet"});
  ASSERT_GT(first, 0);
  ASSERT_TRUE(appears_within_a_minute(m_root, ".out.part-"));
  const SeparateStreams second = run_kelmori_apart(
      {"--record", (m_out.string() + "/"), "--to", "1", "--quiet"}, std::chrono::seconds(60));
  EXPECT_EQ(second.exit_code, 1);
  EXPECT_EQ(second.err, "kelmori: cannot record into the folder " + m_out.string() +
                            "/: another recording into it is running\n");
  int status = 0;
  ASSERT_TRUE(ends_within(first, std::chrono::seconds(120), status));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // The first one's whole run at 200 frames a second, and nothing of the second.
  const std::vector<std::string> names = names_in(m_out);
  EXPECT_GT(names.size(), 13000u);
  EXPECT_EQ(names, recording_of(static_cast<int>(names.size()) - 1));
  EXPECT_EQ(names_in(m_root), std::vector<std::string>{"out"});
}

TEST_F(FolderRecording, WhatAKilledOneLeftIsRemovedByTheNext) {
  const pid_t killed = start_kelmori({"--record", m_out.string(), "--fps", "1000", "--quiet"});
  ASSERT_GT(killed, 0);
  ASSERT_TRUE(appears_within_a_minute(m_root, ".out.part-"));
  kill(killed, SIGKILL);
  int status = 0;
  ASSERT_TRUE(ends_within(killed, std::chrono::seconds(60), status));
  EXPECT_EQ(contents_of(m_out), m_old);
  // Its staged folder and its lock stay behind: it had no chance to remove them.
  EXPECT_EQ(names_in(m_root),
            (std::vector<std::string>{".out.lock", ".out.part-" + std::to_string(killed), "out"}));
  record({"--record", m_out.string(), "--to", "1"});
  EXPECT_EQ(names_in(m_root), std::vector<std::string>{"out"});
  EXPECT_EQ(names_in(m_out), recording_of(60));
}

TEST_F(FolderRecording, AFolderWithOtherFilesIsRefusedAndLeftAsItWas) {
  std::ofstream(m_out / "notes.txt") << "mine";
  const SeparateStreams run =
      run_kelmori_apart({"--record", m_out.string(), "--to", "1"}, std::chrono::seconds(60));
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, "kelmori: cannot record into the folder " + m_out.string() +
                         ": it holds notes.txt, which is not a recording's; name a new or "
                         "empty folder\n");
  fs::remove(m_out / "notes.txt");
  EXPECT_EQ(contents_of(m_out), m_old);
  EXPECT_EQ(names_in(m_root), std::vector<std::string>{"out"});
}

TEST_F(FolderRecording, ReplacedFoldersAndFilesKeepTheirMode) {
  const struct {
    const char* name;
    std::vector<std::string> moment;
    mode_t mode;
  } cases[] = {
      {"out", {"--to", "1"}, 0750},
      {"title.png", {"--at", "4"}, 0640},
      {"title.gif", {"--from", "4", "--to", "4.2"}, 0600},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path target = m_root / c.name;
    std::vector<std::string> arguments = {"--record", target.string()};
    arguments.insert(arguments.end(), c.moment.begin(), c.moment.end());
    record(arguments);
    ASSERT_EQ(chmod(target.c_str(), c.mode), 0);
    record(arguments);
    struct stat replaced {};
    ASSERT_EQ(stat(target.c_str(), &replaced), 0);
    EXPECT_EQ(replaced.st_mode & 07777, c.mode);
  }
}

}  // namespace
}  // namespace kelmori::testing

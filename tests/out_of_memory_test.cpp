// SPDX-License-Identifier: MIT
// A recording that runs out of memory ends with one line that says so, and leaves nothing
// behind: each recorder under an address-space limit that lets the program start (and load
// the video encoder) but not make what it was asked for.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "address_sanitizer.h"
#include "command_line.h"

namespace kelmori {
namespace {

namespace fs = std::filesystem;
using testing::run_kelmori_within;
using testing::scratch_path;

struct OutOfMemory {
  std::string name;
  std::string target;  // in the test's own folder
  std::vector<std::string> options;
  long address_space_kb;  // about halfway between what the program starts with and needs
  std::string says;
};

void PrintTo(const OutOfMemory& c, std::ostream* out) {
  *out << c.name;
}

std::string case_name(const ::testing::TestParamInfo<OutOfMemory>& info) {
  return info.param.name;
}

class RecordingOutOfMemory : public ::testing::TestWithParam<OutOfMemory> {};

TEST_P(RecordingOutOfMemory, SaysSoInOneLineAndLeavesNothing) {
#if defined(UNDER_ADDRESS_SANITIZER)
  GTEST_SKIP() << "AddressSanitizer's shadow memory takes more address space than any limit";
#endif
  const OutOfMemory& c = GetParam();
  const fs::path folder = scratch_path("out-of-memory-" + c.name);
  fs::create_directories(folder);
  std::vector<std::string> arguments = {"--record", (folder / c.target).string(), "--quiet"};
  arguments.insert(arguments.end(), c.options.begin(), c.options.end());
  const testing::SeparateStreams run =
      run_kelmori_within(c.address_space_kb, arguments, std::chrono::seconds(120));
  EXPECT_EQ(run.exit_code, 1) << run.err;
  EXPECT_EQ(run.err, "kelmori: " + c.says + "\n");
  EXPECT_TRUE(fs::is_empty(folder)) << "left behind: " << fs::directory_iterator(folder)->path();
  fs::remove_all(folder);
}

const std::string kBigVideo =
    "not enough memory for a 3424x2568 video; a smaller --size needs less";
INSTANTIATE_TEST_SUITE_P(
    EveryRecorder, RecordingOutOfMemory,
    ::testing::Values(
        // The sound of the whole run, rendered at its end, is what a folder needs most.
        OutOfMemory{"folder",
                    "frames",
                    {"--fps", "5"},
                    34'000,
                    "not enough memory for the recording; the partial recording was removed"},
        OutOfMemory{"png",
                    "picture.png",
                    {"--at", "1", "--size", "3424x2568"},
                    55'000,
                    "not enough memory for a 3424x2568 picture; a smaller --size needs less"},
        // The capture needs little beyond the encoder's module and FFmpeg's libraries: short of
        // the room to map them, the module cannot be loaded.
        OutOfMemory{"avi",
                    "capture.avi",
                    {"--to", "1"},
                    150'000,
                    "not enough memory for the video module, kelmori-video.so, to load"},
        OutOfMemory{"gif", "video.gif", {"--to", "1", "--size", "3424x2568"}, 230'000, kBigVideo},
        OutOfMemory{"mp4", "video.mp4", {"--to", "1", "--size", "3424x2568"}, 800'000, kBigVideo},
        OutOfMemory{"mkv", "video.mkv", {"--to", "1", "--size", "3424x2568"}, 800'000, kBigVideo},
        OutOfMemory{"webm",
                    "video.webm",
                    {"--to", "1", "--size", "3424x2568"},
                    800'000,
                    kBigVideo + "; the partial recording was removed"}),
    case_name);

}  // namespace
}  // namespace kelmori

// SPDX-License-Identifier: MIT
// --from for the recordings: a folder recorded from a moment is the whole recording's tail,
// frame for frame and sample for sample; a moment the run does not have is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "command_line.h"
#include "host/command_line/moment_check.h"
#include "host/command_line/options.h"
#include "host/recorders/folder/folder_recorder.h"
#include "host/virtual_time/frame_span.h"

namespace kelmori::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kWavHeader = 44;

Options options_of(const std::vector<std::string>& arguments) {
  Options options = parse_options(arguments);
  check_moments(options);
  return options;
}

std::size_t frames_in(const fs::path& folder) {
  std::size_t frames = 0;
  for (const auto& entry : fs::directory_iterator(folder))
    frames += entry.path().extension() == ".png";
  return frames;
}

std::string frame(const fs::path& folder, std::size_t index) {
  char name[32];
  std::snprintf(name, sizeof name, "frame-%06zu.png", index);
  return read_file(folder / name);
}

TEST(FromRecording, IsTheWholeRecordingFromTheFrameThatHoldsTheMoment) {
  // 10 frames a second keeps the folders small; the moments lie in every part, in the
  // closing screen's first pause and in the tune, mid-note.
  const fs::path whole = scratch_path("from-whole");
  ASSERT_EQ(record_to_folder(options_of({"--record", whole.string(), "--fps", "10", "-q"}), whole),
            0);
  const std::size_t total = frames_in(whole);
  const std::string whole_audio = read_file(whole / "audio.wav");

  for (const std::string moment : {"4.5", "12", "30.03", "47", "56.2", "60.31"}) {
    SCOPED_TRACE(moment);
    std::string name = "from-" + moment;
    std::replace(name.begin(), name.end(), '.', '_');
    const fs::path part = scratch_path(name);
    const Options options =
        options_of({"--record", part.string(), "--fps", "10", "-q", "--from", moment});
    ASSERT_EQ(record_to_folder(options, part), 0);
    const std::size_t first = static_cast<std::size_t>(first_frame_from(*options.from, 10));
    EXPECT_EQ(first, static_cast<std::size_t>(std::stod(moment) * 10));
    ASSERT_EQ(frames_in(part), total - first);
    for (std::size_t i = 0; i + first < total; ++i) {
      ASSERT_EQ(frame(part, i), frame(whole, first + i)) << "frame " << i;
    }
    const std::string audio = read_file(part / "audio.wav");
    const std::size_t from_byte = kWavHeader + 2 * sample_of_frame(first, 10, 48000);
    ASSERT_EQ(audio.size() - kWavHeader, whole_audio.size() - from_byte);
    EXPECT_TRUE(audio.compare(kWavHeader, std::string::npos, whole_audio, from_byte) == 0);
    fs::remove_all(part);
  }
  fs::remove_all(whole);
}

}  // namespace
}  // namespace kelmori::testing

// --from for the recordings: a folder recorded from a moment is the whole recording's tail,
// frame for frame and sample for sample; a moment the run does not have is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "command_line.h"
#include "host/command_line/options.h"
#include "host/record/recorder.h"
#include "host/timeline/from_moment.h"

namespace kelmori::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kWavHeader = 44;

Options options_of(const std::vector<std::string>& arguments) {
  Options options = parse_options(arguments);
  resolve_from(options);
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
  ASSERT_EQ(record(options_of({"--record", whole.string(), "--fps", "10", "-q"})), 0);
  const std::size_t total = frames_in(whole);
  const std::string whole_audio = read_file(whole / "audio.wav");

  for (const std::string moment : {"4.5", "12", "30.03", "47", "56.2", "60.31"}) {
    SCOPED_TRACE(moment);
    std::string name = "from-" + moment;
    std::replace(name.begin(), name.end(), '.', '_');
    const fs::path part = scratch_path(name);
    const Options options =
        options_of({"--record", part.string(), "--fps", "10", "-q", "--from", moment});
    ASSERT_EQ(record(options), 0);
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

TEST(FromRecording, AMomentTheRunDoesNotHaveNamesTheRunsLengthAndExitsTwo) {
  const fs::path out = scratch_path("from-bad");
  const std::string record = "--record " + out.string() + " ";
  const struct {
    std::string arguments;
    std::string length;
  } cases[] = {
      {record + "--from 69.6", "69.54 s"},
      {record + "--from -0.5", "69.54 s"},
      {record + "--from 1e9", "69.54 s"},
      {record + "--from soon", "69.54 s"},
      {record + "--from nan", "69.54 s"},
      {record + "--from inf", "69.54 s"},
      {record + "--from 4:00", "69.54 s"},
      {"--from 80", "69.54 s"},  // the window, before it opens
      // A break at 20 s and the prompt answered a second later: the run is shorter.
      {record + "--keys 20:break --from 30", "21.00 s"},
  };
  for (const auto& c : cases) {
    const CommandResult result = run_kelmori(c.arguments);
    EXPECT_EQ(result.exit_code, 2) << c.arguments;
    EXPECT_EQ(std::count(result.output.begin(), result.output.end(), '\n'), 1) << result.output;
    EXPECT_EQ(result.output.rfind("kelmori: --from ", 0), 0u) << result.output;
    EXPECT_NE(result.output.find("lasts " + c.length), std::string::npos) << result.output;
    EXPECT_FALSE(fs::exists(out)) << c.arguments;
  }
  const CommandResult after_to = run_kelmori(record + "--from 30 --to 20");
  EXPECT_EQ(after_to.exit_code, 2) << after_to.output;
  EXPECT_NE(after_to.output.find("before --to"), std::string::npos) << after_to.output;
  const CommandResult late_picture = run_kelmori("--record " + out.string() + ".png --at 999");
  EXPECT_EQ(late_picture.exit_code, 2) << late_picture.output;
  EXPECT_EQ(late_picture.output.rfind("kelmori: --at ", 0), 0u) << late_picture.output;
  EXPECT_NE(late_picture.output.find("lasts 69.54 s"), std::string::npos) << late_picture.output;
  const CommandResult picture = run_kelmori("--record " + out.string() + ".png --at 3 --from 2");
  EXPECT_EQ(picture.exit_code, 2) << picture.output;
  EXPECT_NE(picture.output.find("--at"), std::string::npos) << picture.output;
}

}  // namespace
}  // namespace kelmori::testing

// SPDX-License-Identifier: MIT
// Recordings at a --speed: the same film X times as fast. A frame of the recording at X is
// the frame of the recording at 1 at X times its moment (each held 1/X times at X < 1, every
// X-th at X > 1), and its tune is the same notes at X times the tempo, in their own pitch.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "command_line.h"
#include "tone_measure.h"

namespace kelmori::testing {
namespace {

namespace fs = std::filesystem;

std::string frame_name(std::int64_t index) {
  char name[32];
  std::snprintf(name, sizeof name, "frame-%06lld.png", static_cast<long long>(index));
  return name;
}

std::int64_t frames_in(const fs::path& folder) {
  std::int64_t frames = 0;
  while (fs::exists(folder / frame_name(frames))) ++frames;
  return frames;
}

// The samples of a recording's audio.wav (16-bit mono PCM).
std::vector<std::int16_t> samples_of(const fs::path& wav) {
  const std::string bytes = read_file(wav);
  const std::size_t data = bytes.find("data");
  if (data == std::string::npos) {
    ADD_FAILURE() << wav << " holds no samples";
    return {};
  }
  std::vector<std::int16_t> samples((bytes.size() - data - 8) / 2);
  std::memcpy(samples.data(), bytes.data() + data + 8, samples.size() * 2);
  return samples;
}

void record(const fs::path& out, const std::vector<std::string>& more) {
  std::vector<std::string> arguments = {"--record", out.string(), "--quiet"};
  arguments.insert(arguments.end(), more.begin(), more.end());
  const SeparateStreams run = run_kelmori_apart(arguments, std::chrono::seconds(120));
  ASSERT_EQ(run.exit_code, 0) << run.err;
}

TEST(SpeedRecording, HoldsOrSkipsTheFramesOfSpeed1AndPlaysTheTuneAtItsTempo) {
  const fs::path root = scratch_path("speed_recording");
  fs::create_directories(root);
  // The cube's last second and the closing screen's first notes.
  const std::vector<std::string> span = {"--from", "55", "--to", "59"};
  record(root / "1", span);
  const std::int64_t frames_1 = frames_in(root / "1");
  const std::vector<std::int16_t> tune_1 = samples_of(root / "1" / "audio.wav");
  const std::vector<SoundRun> notes_1 = sound_runs(tune_1, 2000, 40);
  ASSERT_GE(notes_1.size(), 5u);

  const struct {
    const char* speed;
    std::int64_t num, den;
  } speeds[] = {{"0.25", 1, 4}, {"0.5", 1, 2}, {"2", 2, 1}, {"4", 4, 1}};
  for (const auto& s : speeds) {
    SCOPED_TRACE(s.speed);
    const fs::path out = root / ("x" + std::to_string(s.num) + "-" + std::to_string(s.den));
    std::vector<std::string> arguments = span;
    arguments.insert(arguments.end(), {"--speed", s.speed});
    record(out, arguments);
    const std::int64_t frames = frames_in(out);
    EXPECT_EQ(frames, (frames_1 * s.den + s.num - 1) / s.num);
    for (std::int64_t k = 0; k < frames; ++k) {
      const std::int64_t at_1 = k * s.num / s.den;
      ASSERT_EQ(read_file(out / frame_name(k)), read_file(root / "1" / frame_name(at_1)))
          << "frame " << k << " should be frame " << at_1 << " of speed 1";
    }
    // As long as the frames; the notes start and last 1/X as long, at their own pitch.
    const std::vector<std::int16_t> tune = samples_of(out / "audio.wav");
    EXPECT_EQ(static_cast<std::int64_t>(tune.size()), (frames * 48000 + 30) / 60);
    const std::vector<SoundRun> notes = sound_runs(tune, 2000, 40);
    const double x = static_cast<double>(s.num) / s.den;
    // At 4 the last note of speed 1's span may be cut short by the span's end.
    ASSERT_GE(notes.size(), notes_1.size() - 1);
    // To a music tick, and the notes' edges (a band-limited step, the speaker's tail) last
    // as long at every speed.
    const double tick = 2048.0 / 1193180 * 48000 / x + 40;
    for (std::size_t i = 0; i + 1 < notes_1.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_NEAR(static_cast<double>(notes[i].first), notes_1[i].first / x, tick);
      EXPECT_NEAR(static_cast<double>(notes[i].last - notes[i].first),
                  (notes_1[i].last - notes_1[i].first) / x, tick);
      const auto middle = [](const std::vector<std::int16_t>& samples, const SoundRun& run) {
        const std::int64_t quarter = (run.last - run.first) / 4;
        return std::span<const std::int16_t>(samples).subspan(
            static_cast<std::size_t>(run.first + quarter), static_cast<std::size_t>(2 * quarter));
      };
      const double f = measured_frequency(middle(tune_1, notes_1[i]), 48000);
      EXPECT_NEAR(measured_frequency(middle(tune, notes[i]), 48000), f, f * 0.005);
    }
  }
  fs::remove_all(root);
}

}  // namespace
}  // namespace kelmori::testing

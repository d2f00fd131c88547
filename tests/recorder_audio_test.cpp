// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <sys/wait.h>
#include "command_line.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>

#include "closing_run.h"
#include "demo/scenes.h"
#include "demo_run.h"
#include "host/command_line/options.h"
#include "host/recorders/folder/wav_writer.h"
#include "runtime/runtime.h"
#include "runtime/tone_synth.h"
#include "tone_measure.h"

namespace kelmori {
namespace {

namespace fs = std::filesystem;
using testing::peak;
using testing::sound_runs;
using testing::SoundRun;
using testing::whole_run;

constexpr int kRate = 48000;
constexpr int kFullLevel = 32767 / 4;

ToneSettings tone(Speaker speaker) {
  return ToneSettings{.sample_rate = kRate, .speaker = speaker, .volume = 100};
}

// The whole run's sound, rendered as the recorder renders it.
const std::vector<std::int16_t>& recorded(Speaker speaker) {
  static const std::vector<std::int16_t> small =
      render_tone_changes(whole_run().tones, whole_run().end, tone(Speaker::Small));
  static const std::vector<std::int16_t> raw =
      render_tone_changes(whole_run().tones, whole_run().end, tone(Speaker::Raw));
  return speaker == Speaker::Small ? small : raw;
}

// The notes as the virtual clock sounded them.
struct Note {
  std::int64_t first;  // sample of the onset
  std::int64_t last;   // sample of the silence after it
  std::uint16_t divisor;
};
std::vector<Note> notes() {
  std::vector<Note> result;
  const std::vector<ToneChange>& tones = whole_run().tones;
  for (std::size_t i = 0; i + 1 < tones.size(); ++i) {
    if (tones[i].divisor == 0) continue;
    result.push_back(
        {sample_at(tones[i].at, kRate), sample_at(tones[i + 1].at, kRate), tones[i].divisor});
  }
  return result;
}

// The moment the greetings stand on the screen, all five lines.
std::int64_t greeted() {
  for (const testing::Shown& shown : whole_run().closing) {
    if (shown.mode == 12 && shown.rows.size() == 5) return shown.at;
  }
  throw std::logic_error("the greetings never showed");
}

TEST(RecordedSound, LastsFromTheProgramsStartToItsEnd) {
  for (const Speaker speaker : {Speaker::Small, Speaker::Raw}) {
    EXPECT_EQ(static_cast<std::int64_t>(recorded(speaker).size()),
              sample_at(whole_run().end, kRate));
  }
  EXPECT_NEAR(recorded(Speaker::Small).size() / double{kRate}, 69.5, 0.3);
}

TEST(RecordedSound, StartsOnTheSampleOfTheMusicTickAfterTheGreetings) {
  const std::int64_t onset =
      sample_at((greeted() / kCountsPerMusicTick + 1) * kCountsPerMusicTick, kRate);
  // The bare wave's rising edge is half-way up on that very sample.
  const std::vector<std::int16_t>& raw = recorded(Speaker::Raw);
  EXPECT_NEAR(raw[onset], kFullLevel / 2, kFullLevel / 50);
  EXPECT_LT(raw[onset - 1], kFullLevel / 2);
  EXPECT_GT(raw[onset + 1], kFullLevel / 2);
  // Through the speaker's low-pass the edge rises a little later.
  const std::vector<std::int16_t>& small = recorded(Speaker::Small);
  EXPECT_LT(small[onset - 1], kFullLevel / 4);
  EXPECT_GT(small[onset + 4], kFullLevel / 4);
}

TEST(RecordedSound, IsSilentBeforeTheTuneAndAfterItToTheEnd) {
  const std::vector<Note> tune = notes();
  ASSERT_FALSE(tune.empty());
  for (const Speaker speaker : {Speaker::Small, Speaker::Raw}) {
    const std::vector<std::int16_t>& samples = recorded(speaker);
    // Exactly 0 up to the band-limited onset's first ringing...
    const std::int64_t before = tune.front().first - kToneSynthDelay;
    EXPECT_EQ(peak(std::span(samples).first(before)), 0);
    // ...and again within a fifth of a second of the last note, for the last 2.5 s.
    const std::int64_t after = tune.back().last + kRate / 5;
    ASSERT_LT(after, static_cast<std::int64_t>(samples.size()) - 2 * kRate);
    EXPECT_EQ(peak(std::span(samples).subspan(after)), 0);
  }
}

TEST(RecordedSound, HoldsTheTwoPhrasesBackToBackNoteByNote) {
  const std::vector<Note> tune = notes();
  ASSERT_EQ(tune.size(), 52u);
  const std::vector<std::int16_t>& raw = recorded(Speaker::Raw);
  // One stretch of sound across the gaps (22 ticks at most, 1813 samples): the two phrases
  // back to back, about 9.7 s from the first onset to the end of the last note.
  const std::vector<SoundRun> tune_run = sound_runs(raw, kFullLevel / 2, 2000);
  ASSERT_EQ(tune_run.size(), 1u);
  EXPECT_NEAR((tune_run[0].last - tune_run[0].first) / double{kRate}, 9.69, 0.01);
  // Note by note: each onset on its sample; each note as long as the clock says, give or take
  // the end of its last half-wave.
  const std::vector<SoundRun> runs = sound_runs(raw, kFullLevel / 2, 4);
  ASSERT_EQ(runs.size(), 52u);
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const double half_wave = kRate * tune[i].divisor / (2.0 * kTimerHz);
    EXPECT_NEAR(runs[i].first, tune[i].first, 1) << "note " << i;
    EXPECT_GE(runs[i].last, tune[i].last - 2) << "note " << i;
    EXPECT_LE(runs[i].last, tune[i].last + half_wave + 1) << "note " << i;
  }
}

TEST(RecordedSound, SoundsEachNoteAtItsPitch) {
  const std::vector<Note> tune = notes();
  ASSERT_EQ(tune.size(), 52u);
  for (const Speaker speaker : {Speaker::Small, Speaker::Raw}) {
    const std::vector<std::int16_t>& samples = recorded(speaker);
    for (std::size_t i = 0; i < tune.size(); ++i) {
      // The middle of the note, away from its start and end.
      const std::int64_t length = tune[i].last - tune[i].first;
      const std::span<const std::int16_t> middle(samples.data() + tune[i].first + length / 10,
                                                 static_cast<std::size_t>(length * 8 / 10));
      const double expected = static_cast<double>(kTimerHz) / tune[i].divisor;
      EXPECT_NEAR(testing::measured_frequency(middle, kRate), expected, expected * 2e-3)
          << "note " << i;
    }
  }
  // The tune's second note is F in octave 3 (699 Hz, divisor 1706), its fifth C in octave 4
  // (1047 Hz, divisor 1139): the square wave runs at 1193180 / divisor.
  EXPECT_EQ(tune[1].divisor, 1706);
  EXPECT_EQ(tune[4].divisor, 1139);
}

TEST(RecordedSound, IsModerateAndNeverClips) {
  for (const Speaker speaker : {Speaker::Small, Speaker::Raw}) {
    const int most = peak(recorded(speaker));
    EXPECT_LT(most, 32767 / 2);  // under -6 dBFS, far from clipping
    EXPECT_GT(most, kFullLevel);
  }
}

std::uint64_t fnv1a(std::span<const std::int16_t> samples) {
  std::uint64_t hash = 14695981039346656037ull;
  for (const std::int16_t sample : samples) {
    for (const int shift : {0, 8}) {
      hash ^= static_cast<std::uint8_t>(static_cast<std::uint16_t>(sample) >> shift);
      hash *= 1099511628211ull;
    }
  }
  return hash;
}

// The recording's samples, pinned block by block in tests/golden/recorded-sound.txt: a change
// of the tune's timing, of the synthesiser or of the speaker shows here, with the first block
// that changed. Blocks in a row with the same hash (the silence) share a line. After a change
// that is meant, write the file anew with
//   KELMORI_UPDATE_GOLDEN=1 build/kelmori_tests
//   --gtest_filter='RecordedSound.IsTheSameSamplesAsBefore'
constexpr std::size_t kPinBlock = kRate / 4;

struct PinnedRun {
  std::size_t first_block, blocks;
  std::uint64_t hash;
};

std::vector<PinnedRun> pinned_runs(const std::vector<std::int16_t>& samples) {
  std::vector<PinnedRun> runs;
  for (std::size_t block = 0; block * kPinBlock < samples.size(); ++block) {
    const std::size_t length = std::min(kPinBlock, samples.size() - block * kPinBlock);
    const std::uint64_t hash = fnv1a(std::span(samples).subspan(block * kPinBlock, length));
    if (!runs.empty() && runs.back().hash == hash) {
      ++runs.back().blocks;
    } else {
      runs.push_back({block, 1, hash});
    }
  }
  return runs;
}

// Each block's hash, from the runs.
std::vector<std::uint64_t> block_hashes(const std::vector<PinnedRun>& runs) {
  std::vector<std::uint64_t> hashes;
  for (const PinnedRun& run : runs) hashes.insert(hashes.end(), run.blocks, run.hash);
  return hashes;
}

TEST(RecordedSound, IsTheSameSamplesAsBefore) {
  const fs::path path = fs::path(KELMORI_SOURCE_DIR) / "tests" / "golden" / "recorded-sound.txt";
  const std::pair<const char*, Speaker> speakers[] = {{"small", Speaker::Small},
                                                      {"raw", Speaker::Raw}};
  if (std::getenv("KELMORI_UPDATE_GOLDEN") != nullptr) {
    std::ofstream out(path);
    out << "# The whole run's sound as the recorder renders it, in blocks of " << kPinBlock
        << " samples: speaker, first block, blocks in a row, FNV-1a of each block's samples.\n";
    for (const auto& [name, speaker] : speakers) {
      out << name << " samples " << recorded(speaker).size() << "\n";
      for (const PinnedRun& run : pinned_runs(recorded(speaker))) {
        out << name << " " << run.first_block << " " << run.blocks << " " << std::hex << run.hash
            << std::dec << "\n";
      }
    }
    GTEST_SKIP() << "wrote " << path;
  }
  std::map<std::string, std::vector<PinnedRun>> pinned;
  std::map<std::string, std::size_t> lengths;
  std::ifstream in(path);
  ASSERT_TRUE(in) << "cannot read " << path;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string name, first;
    fields >> name >> first;
    if (first == "samples") {
      fields >> lengths[name];
      continue;
    }
    PinnedRun run{std::stoul(first), 0, 0};
    fields >> run.blocks >> std::hex >> run.hash;
    pinned[name].push_back(run);
  }
  for (const auto& [name, speaker] : speakers) {
    SCOPED_TRACE(name);
    const std::vector<std::int16_t>& samples = recorded(speaker);
    EXPECT_EQ(samples.size(), lengths[name]) << "samples in the whole run";
    const std::vector<std::uint64_t> want = block_hashes(pinned[name]);
    const std::vector<std::uint64_t> got = block_hashes(pinned_runs(samples));
    const auto [differs, _] = std::mismatch(got.begin(), got.end(), want.begin(), want.end());
    if (differs == got.end() && got.size() == want.size()) continue;
    const std::size_t block = static_cast<std::size_t>(differs - got.begin());
    const std::size_t from = block * kPinBlock;
    ADD_FAILURE() << "the samples differ first in block " << block << ", samples " << from << " to "
                  << from + kPinBlock - 1 << " (" << from / double{kRate} << " s to "
                  << (from + kPinBlock) / double{kRate} << " s)";
  }
}

// ---- The recorder's file ---------------------------------------------------------------------

using Result = kelmori::testing::CommandResult;
using kelmori::testing::read_file;
using kelmori::testing::run_kelmori;
using kelmori::testing::scratch_path;

std::uint32_t le32(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<std::uint8_t>(bytes[at + i]);
  return value;
}
std::uint16_t le16(const std::string& bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[at]) |
                                    static_cast<std::uint8_t>(bytes[at + 1]) << 8);
}

// The samples of a WAV file as write_wav lays it out, after checking its header.
std::vector<std::int16_t> wav_samples(const std::string& bytes) {
  EXPECT_GE(bytes.size(), 44u);
  if (bytes.size() < 44) return {};
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  EXPECT_EQ(le32(bytes, 4), bytes.size() - 8);
  EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(le32(bytes, 16), 16u);
  EXPECT_EQ(le16(bytes, 20), 1);  // PCM
  EXPECT_EQ(le16(bytes, 22), 1);  // mono
  EXPECT_EQ(le32(bytes, 24), 48000u);
  EXPECT_EQ(le32(bytes, 28), 96000u);
  EXPECT_EQ(le16(bytes, 32), 2);
  EXPECT_EQ(le16(bytes, 34), 16);
  EXPECT_EQ(bytes.substr(36, 4), "data");
  EXPECT_EQ(le32(bytes, 40), bytes.size() - 44);
  std::vector<std::int16_t> samples((bytes.size() - 44) / 2);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<std::int16_t>(le16(bytes, 44 + 2 * i));
  }
  return samples;
}

TEST(WavWriter, WritesLittleEndianMonoPcm) {
  const fs::path path = scratch_path("audio-three.wav");
  const std::int16_t samples[] = {0, -1, 32767, -32768};
  write_wav(path.string(), samples, 48000);
  const std::string bytes = read_file(path);
  ASSERT_EQ(bytes.size(), 44u + 8);
  EXPECT_EQ(bytes.substr(44), std::string("\x00\x00\xff\xff\xff\x7f\x00\x80", 8));
  EXPECT_EQ(wav_samples(bytes), std::vector<std::int16_t>(std::begin(samples), std::end(samples)));
  fs::remove(path);
}

TEST(WavWriter, NamesTheFileItCannotWrite) {
  const std::string path = (scratch_path("audio-missing") / "audio.wav").string();
  try {
    write_wav(path, std::vector<std::int16_t>(10), 48000);
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << error.what();
  }
}

// The same run as `kelmori --record` with these settings makes, in this process: its sound
// to the end of its last frame (`fps` a whole number of samples a frame).
std::vector<std::int16_t> run_here(int fps, const ToneSettings& settings) {
  VirtualMachine::Settings machine_settings = testing::test_settings();
  machine_settings.fps = fps;
  VirtualMachine machine(machine_settings);
  Runtime runtime(machine);
  runtime.run(title_sequence);
  std::vector<std::int16_t> sound =
      render_tone_changes(machine.tone_changes(), machine.now() + kTimerHz, settings);
  sound.resize(static_cast<std::size_t>(machine.frames_emitted() * settings.sample_rate / fps));
  return sound;
}

TEST(Recorder, WritesTheWholeRunsSoundAsTheSpeakerAndVolumeAsk) {
  // At 10 frames a second, for fewer pictures to write.
  struct Case {
    std::string arguments;
    ToneSettings settings;
  };
  const Case cases[] = {
      {"", ToneSettings{.sample_rate = kRate, .speaker = Speaker::Small, .volume = 100}},
      {"--speaker raw --volume 40",
       ToneSettings{.sample_rate = kRate, .speaker = Speaker::Raw, .volume = 40}},
      {"--mute", ToneSettings{.sample_rate = kRate, .speaker = Speaker::Small, .volume = 0}},
  };
  for (const Case& c : cases) {
    const fs::path out = scratch_path("audio-run");
    const Result result = run_kelmori("--record " + out.string() + " --fps 10 -q " + c.arguments);
    ASSERT_EQ(result.exit_code, 0) << result.output;
    const std::vector<std::int16_t> samples = wav_samples(read_file(out / "audio.wav"));
    EXPECT_TRUE(samples == run_here(10, c.settings)) << c.arguments;
    EXPECT_EQ(peak(samples) == 0, c.settings.volume == 0) << c.arguments;
    fs::remove_all(out);
  }
}

TEST(Recorder, WritesAsManySamplesAsItsFramesLast) {
  // 800 samples a frame at 60 frames a second: a whole run's 4,173 frames and a stretch that
  // ends inside a frame (the frame that holds 65.01 s is the last).
  const struct {
    std::string arguments;
    std::size_t frames;
  } cases[] = {{"", 4173}, {"--from 60 --to 65.01", 301}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    const fs::path out = scratch_path("audio-length");
    const Result result = run_kelmori("--record " + out.string() + " -q " + c.arguments);
    ASSERT_EQ(result.exit_code, 0) << result.output;
    std::size_t frames = 0;
    for (const auto& entry : fs::directory_iterator(out))
      frames += entry.path().extension() == ".png";
    EXPECT_EQ(frames, c.frames);
    EXPECT_EQ(wav_samples(read_file(out / "audio.wav")).size(), 800 * c.frames);
    fs::remove_all(out);
  }
}

TEST(Recorder, ASoundFileThatCannotBeWrittenIsAClearErrorWithExitOne) {
  const fs::path out = scratch_path("audio-blocked");
  fs::create_directories(out / "audio.wav");  // a folder where the file should go
  const Result result = run_kelmori("--record " + out.string() + " --fps 10 -q --keys 0.2:break");
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_NE(result.output.find("audio.wav"), std::string::npos) << result.output;
  EXPECT_EQ(std::count(result.output.begin(), result.output.end(), '\n'), 1) << result.output;
  // A folder where the sound file would go is no recording's file: refused before any frame
  // is written, and left alone.
  EXPECT_FALSE(fs::exists(out / "frame-000000.png"));
  EXPECT_TRUE(fs::is_directory(out / "audio.wav"));
  fs::remove_all(out);
}

TEST(SoundOptions, ChooseTheSpeakerTheVolumeOrSilence) {
  EXPECT_EQ(parse_options({}).tone().speaker, Speaker::Small);
  EXPECT_EQ(parse_options({}).tone().volume, 100);
  EXPECT_EQ(parse_options({"--speaker", "raw"}).tone().speaker, Speaker::Raw);
  EXPECT_EQ(parse_options({"--speaker", "small"}).tone().speaker, Speaker::Small);
  EXPECT_EQ(parse_options({"--volume", "0"}).tone().volume, 0);
  EXPECT_EQ(parse_options({"--volume", "37"}).tone().volume, 37);
  EXPECT_EQ(parse_options({"--volume", "70", "--mute"}).tone().volume, 0);
  EXPECT_TRUE(parse_options({"--mute"}).mute);
}

}  // namespace
}  // namespace kelmori

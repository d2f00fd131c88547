// SPDX-License-Identifier: MIT
#include "runtime/tone_synth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <span>

#include "runtime/timing.h"
#include "tone_measure.h"

namespace kelmori {
namespace {

using testing::level_db;
using testing::measured_frequency;
using testing::peak;

constexpr int kRate = 48000;
constexpr int kFullLevel = 32767 / 4;  // the wave's level at volume 100

ToneSettings settings(Speaker speaker, int volume = 100) {
  return ToneSettings{.sample_rate = kRate, .speaker = speaker, .volume = volume};
}

// A steady tone from rest, `count` samples.
std::vector<std::int16_t> tone(std::uint16_t divisor, std::size_t count, ToneSettings s) {
  ToneSynth synth(s);
  synth.set_divisor(divisor);
  std::vector<std::int16_t> samples(count);
  synth.render(samples.data(), count);
  return samples;
}

// The ends of the notes' range, 65 Hz (C in octave 0) and 7902 Hz (B in octave 6), some of the
// tune's notes, and the highest tone under the band limit.
const std::uint16_t kDivisors[] = {18356, 1810, 1706, 1521, 1139, 854, 603, 150, 60};
// The divisors of the tune's notes, E in octave 3 to B in octave 4.
const std::uint16_t kTune[] = {1810, 1706, 1521, 1207, 1139, 1015, 904, 854, 760, 677, 603};

TEST(SampleAt, IsTheFirstSampleAtOrAfterTheMoment) {
  const std::pair<std::int64_t, std::int64_t> cases[] = {
      {0, 0}, {1, 1}, {24, 1}, {25, 2}, {2048, 83}, {kTimerHz, 48000}, {65536 * 1000, 2636424}};
  for (const auto& [counts, sample] : cases) EXPECT_EQ(sample_at(counts, kRate), sample) << counts;
  EXPECT_EQ(sample_at(kTimerHz, 44100), 44100);
}

TEST(ToneSynth, SoundsAtTheTimersFrequencyThroughEitherSpeaker) {
  for (const Speaker speaker : {Speaker::Raw, Speaker::Small}) {
    for (const std::uint16_t divisor : kDivisors) {
      const std::vector<std::int16_t> samples = tone(divisor, 2 * kRate, settings(speaker));
      const double expected = static_cast<double>(kTimerHz) / divisor;
      // One second, after the speaker's high-pass has settled.
      const std::span<const std::int16_t> second(samples.data() + kRate, kRate);
      EXPECT_NEAR(measured_frequency(second, kRate), expected, expected * 1e-4) << divisor;
    }
  }
}

TEST(ToneSynth, HarmonicsAboveTheNyquistFrequencyDoNotFoldBack) {
  // The odd harmonics of a square wave fall off as 1/k; those above 24 kHz would fold back
  // into the audible band. Each folded place must stay 90 dB under the fundamental.
  for (const std::uint16_t divisor : {150, 169, 301, 1139}) {
    const std::vector<std::int16_t> samples = tone(divisor, kRate, settings(Speaker::Raw));
    const double f0 = static_cast<double>(kTimerHz) / divisor;
    const double fundamental = level_db(samples, f0, kRate);
    for (int k = 1; k * f0 < 40 * 24000; k += 2) {
      if (k * f0 < kRate / 2) continue;
      double folded = std::fmod(k * f0, kRate);
      if (folded > kRate / 2) folded = kRate - folded;
      // Where a folded harmonic lands on a real one it cannot be told apart.
      const double to_harmonic = std::abs(folded / f0 - std::round(folded / f0)) * f0;
      if (to_harmonic < 40 || folded < 40) continue;
      EXPECT_LT(level_db(samples, folded, kRate), fundamental - 90)
          << "divisor " << divisor << ", harmonic " << k << " folded to " << folded << " Hz";
    }
  }
}

TEST(ToneSynth, PlaysAtAModerateLevelThatNeverClips) {
  for (const Speaker speaker : {Speaker::Raw, Speaker::Small}) {
    for (std::uint32_t divisor = 60; divisor <= 65535; divisor = divisor * 5 / 4 + 1) {
      const std::vector<std::int16_t> samples =
          tone(static_cast<std::uint16_t>(divisor), kRate / 2, settings(speaker));
      EXPECT_LE(peak(samples), 32767 / 2) << divisor;  // -6 dBFS at most, anywhere
      EXPECT_GT(peak(samples), 32767 / 16) << divisor;
    }
    // The tune's notes peak near -12 dBFS.
    for (const std::uint16_t divisor : kTune) {
      const int most = peak(tone(divisor, kRate / 2, settings(speaker)));
      EXPECT_GT(most, kFullLevel * 0.9) << divisor;
      EXPECT_LT(most, kFullLevel * 1.3) << divisor;
    }
  }
}

TEST(ToneSynth, VolumeScalesTheLevel) {
  for (const Speaker speaker : {Speaker::Raw, Speaker::Small}) {
    const std::vector<std::int16_t> full = tone(1521, kRate / 4, settings(speaker));
    const std::vector<std::int16_t> half = tone(1521, kRate / 4, settings(speaker, 50));
    for (std::size_t n = 0; n < full.size(); ++n) ASSERT_NEAR(half[n], full[n] / 2.0, 1) << n;
    EXPECT_EQ(peak(tone(1521, kRate / 4, settings(speaker, 0))), 0);
  }
}

// A tone that starts, changes, stops and starts again, as the music tick drives it.
const std::pair<std::int64_t, std::uint16_t> kScript[] = {
    {100, 1521}, {6000, 1706}, {6001, 1139},  {9000, 0},  {9500, 854},   {9600, 0}, {20000, 150},
    {20001, 0},  {20002, 0},   {30000, 1810}, {30000, 0}, {30000, 1521}, {47000, 0}};

std::vector<std::int16_t> render_script(ToneSettings s, std::size_t (*piece)(std::size_t)) {
  ToneSynth synth(s);
  std::vector<std::int16_t> samples(60000);
  std::size_t made = 0;
  for (const auto& [at, divisor] : kScript) {
    while (made < static_cast<std::size_t>(at)) {
      const std::size_t count = std::min(piece(made), at - made);
      synth.render(samples.data() + made, count);
      made += count;
    }
    synth.set_divisor(divisor);
  }
  synth.render(samples.data() + made, samples.size() - made);
  return samples;
}

TEST(ToneSynth, ItsStreamDoesNotDependOnThePiecesItIsRenderedIn) {
  for (const Speaker speaker : {Speaker::Raw, Speaker::Small}) {
    const auto at_once =
        render_script(settings(speaker), [](std::size_t) -> std::size_t { return 1'000'000; });
    const auto single =
        render_script(settings(speaker), [](std::size_t) -> std::size_t { return 1; });
    const auto uneven = render_script(
        settings(speaker), [](std::size_t made) -> std::size_t { return 1 + (made * 7919) % 509; });
    EXPECT_EQ(single, at_once);
    EXPECT_EQ(uneven, at_once);
  }
}

TEST(ToneSynth, IsSilentAtRestAndGoesQuietAtTheEndOfTheHalfWaveInProgress) {
  for (const Speaker speaker : {Speaker::Raw, Speaker::Small}) {
    EXPECT_EQ(peak(tone(0, kRate, settings(speaker))), 0);
    // A divisor so small that the tone lies above the band limit: nothing to hear.
    EXPECT_EQ(peak(tone(59, kRate, settings(speaker))), 0);
  }
  // 784 Hz for 5000 samples, then silence: the wave finishes its half-wave, then stays at 0.
  const double half_wave = kRate / (2 * (static_cast<double>(kTimerHz) / 1521));
  ToneSynth synth(settings(Speaker::Raw));
  std::vector<std::int16_t> samples(20000);
  synth.set_divisor(1521);
  synth.render(samples.data(), 5000);
  synth.set_divisor(0);
  synth.render(samples.data() + 5000, samples.size() - 5000);
  const std::vector<testing::SoundRun> runs = testing::sound_runs(samples, kFullLevel / 2, 0);
  ASSERT_FALSE(runs.empty());
  // The last stretch at full level is a whole half-wave, and it ends within one after the
  // stop; after its band-limited edge has settled, the samples are exactly 0.
  const testing::SoundRun last = runs.back();
  EXPECT_NEAR(last.last - last.first + 1, half_wave, 1.5);
  EXPECT_GE(last.last, 5000 + kToneSynthDelay - 1);
  EXPECT_LE(last.last, 5000 + kToneSynthDelay + half_wave + 1);
  for (std::int64_t n = last.last + 2 * kToneSynthDelay; n < 20000; ++n) ASSERT_EQ(samples[n], 0);

  // Through the small speaker the high-pass lets the level settle back to exactly 0.
  ToneSynth small(settings(Speaker::Small));
  small.set_divisor(1521);
  small.render(samples.data(), 5000);
  small.set_divisor(0);
  small.render(samples.data() + 5000, samples.size() - 5000);
  EXPECT_EQ(peak(std::span(samples).subspan(5000 + kRate / 8)), 0);
}

TEST(ToneSynth, KeepsItsPhaseAcrossAChangeOfFrequency) {
  // From 784 Hz to 1047 Hz in mid-wave: every period around the change lies between the two
  // periods; a wave restarted at the change would show a shorter one.
  const double slow = kRate / (static_cast<double>(kTimerHz) / 1521);
  const double fast = kRate / (static_cast<double>(kTimerHz) / 1139);
  for (const std::size_t change : {4000, 4007, 4013, 4021, 4030}) {
    ToneSynth synth(settings(Speaker::Raw));
    std::vector<std::int16_t> samples(8000);
    synth.set_divisor(1521);
    synth.render(samples.data(), change);
    synth.set_divisor(1139);
    synth.render(samples.data() + change, samples.size() - change);
    // From the second period on: the first rising crossings are the ringing before the onset.
    const std::vector<double> crossings =
        testing::rising_crossings(std::span(samples).subspan(static_cast<std::size_t>(slow)));
    for (std::size_t i = 1; i < crossings.size(); ++i) {
      const double period = crossings[i] - crossings[i - 1];
      EXPECT_GT(period, fast - 0.1) << "change at " << change << ", crossing " << i;
      EXPECT_LT(period, slow + 0.1) << "change at " << change << ", crossing " << i;
    }
  }
}

TEST(RenderToneChanges, CentresEachChangeOnItsOwnSample) {
  const std::int64_t onset = 3 * kCountsPerSystemTick + 5 * kCountsPerMusicTick;
  const std::int64_t stop = onset + 78 * kCountsPerMusicTick;
  const std::int64_t end = kTimerHz / 2;
  const std::vector<ToneChange> changes = {{onset, 1706}, {stop, 0}};
  const std::vector<std::int16_t> samples =
      render_tone_changes(changes, end, settings(Speaker::Raw));
  ASSERT_EQ(static_cast<std::int64_t>(samples.size()), sample_at(end, kRate));
  const std::int64_t first = sample_at(onset, kRate);
  // The rising edge: half-way up on the change's sample, silent before its ringing begins.
  EXPECT_NEAR(samples[first], kFullLevel / 2, 2);
  EXPECT_LT(samples[first - 1], kFullLevel / 2);
  EXPECT_GT(samples[first + 1], kFullLevel / 2);
  for (std::int64_t n = 0; n < first - kToneSynthDelay; ++n) ASSERT_EQ(samples[n], 0) << n;
  // 78 music ticks of 699 Hz.
  const std::span<const std::int16_t> note(samples.data() + first, sample_at(stop, kRate) - first);
  EXPECT_NEAR(measured_frequency(note, kRate), 1193180.0 / 1706, 0.1);
}

TEST(RenderToneChanges, IsTheStreamOfASynthDrivenSampleBySampleDelayedByItsLag) {
  // The window host sets the divisor at each music tick's sample as it plays: it hears the
  // recorder's samples, kToneSynthDelay samples later.
  const std::vector<ToneChange> changes = {
      {2048 * 10, 1521}, {2048 * 88, 0}, {2048 * 98, 1139}, {2048 * 255, 0}};
  const std::int64_t end = 2048 * 400;
  for (const Speaker speaker : {Speaker::Raw, Speaker::Small}) {
    const std::vector<std::int16_t> recorded = render_tone_changes(changes, end, settings(speaker));
    ToneSynth live(settings(speaker));
    std::vector<std::int16_t> played(recorded.size() + kToneSynthDelay);
    std::size_t made = 0;
    for (std::int64_t tick = 0; tick < 400; ++tick) {
      const auto at = static_cast<std::size_t>(sample_at(tick * 2048, kRate));
      live.render(played.data() + made, at - made);
      made = at;
      for (const ToneChange& change : changes) {
        if (change.at == tick * 2048) live.set_divisor(change.divisor);
      }
    }
    live.render(played.data() + made, played.size() - made);
    EXPECT_TRUE(std::equal(recorded.begin(), recorded.end(), played.begin() + kToneSynthDelay));
  }
}

}  // namespace
}  // namespace kelmori

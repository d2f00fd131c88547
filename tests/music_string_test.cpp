// SPDX-License-Identifier: MIT
#include "runtime/music_string.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <ostream>
#include <string>

#include "runtime/program_end.h"

namespace kelmori {

// For readable failures.
void PrintTo(const MusicEntry& entry, std::ostream* out) {
  *out << (entry.kind == MusicEntry::Kind::Note ? "note " : "gap ") << entry.ticks << " ticks";
  if (entry.kind == MusicEntry::Kind::Note) *out << " /" << entry.divisor;
}

namespace {

using Kind = MusicEntry::Kind;

const std::string kFirstPhrase = "T200l8o3gfego4ceo3go4cegl4eeel8egl4el8egl4el8eggfdo3bl4g";
const std::string kSecondPhrase = "T200o3l8ggfgbo4do3gbo4dfl4bbbl8afl4bl8afl4bl8afageco3l4g";

std::vector<MusicEntry> parse(const std::string& text, MusicSettings settings = {}) {
  return parse_music_string(text, settings).entries;
}

MusicEntry note(std::uint16_t ticks, std::uint16_t divisor) {
  return {Kind::Note, ticks, divisor};
}
MusicEntry gap(std::uint16_t ticks) {
  return {Kind::Gap, ticks, 0};
}

std::string with_case(std::string text, int (*convert)(int)) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [&](unsigned char c) { return static_cast<char>(convert(c)); });
  return text;
}

TEST(MusicString, TurnsNotesIntoSoundingPartsAndGapsInMusicTicks) {
  // Start-up settings: tempo 120, length 4, octave 4. A quarter note there lasts 200 time
  // units: 175 sound (262 ticks), 25 rest (37 ticks).
  const std::pair<std::string, std::vector<MusicEntry>> cases[] = {
      {"", {}},
      {" \t ", {}},
      {"C", {note(262, 1139), gap(37)}},
      {"T200L8O3F", {note(78, 1706), gap(10)}},  // F in octave 3: 699 Hz
      {"T200O3L4G", {note(157, 1521), gap(22)}},
      {"C.", {note(393, 1139), gap(55)}},   // 300 units
      {"C..", {note(459, 1139), gap(64)}},  // 350 units
      {"O4C#", {note(262, 1075), gap(37)}},
      {"T32L1O0C", {note(3937, 18356), gap(562)}},  // the longest plain note, the lowest pitch
      {"T255L64O6B", {note(6, 150)}},  // 5 units: 4 sound, and a gap of 0 is not queued
      {"CD", {note(262, 1139), gap(37), note(262, 1015), gap(37)}},
  };
  for (const auto& [text, entries] : cases) EXPECT_EQ(parse(text), entries) << '"' << text << '"';
}

TEST(MusicString, WritingsOfTheSameMusicPlayTheSame) {
  const std::pair<std::string, std::string> cases[] = {
      {"C#", "C+"},
      {"C#", "D-"},
      {"A#", "B-"},
      {"F#", "G-"},
      {"C8", "L8C"},    // a note's own length
      {"L8C0", "L8C"},  // 0 keeps the default length
      {"L8C16", "L16C"},
      {"C4.", "C."},
      {"T200L8O3F", "t200l8o3f"},
      {"T200L8O3F", "T 200\tL8 O3 F"},  // blanks and tabs are ignored anywhere...
      {"C#8.", "c # 8 ."},              // ...inside a note too
      {kFirstPhrase, with_case(kFirstPhrase, ::toupper)},
      {kSecondPhrase, with_case(kSecondPhrase, ::toupper)},
      {with_case(kSecondPhrase, ::tolower), with_case(kSecondPhrase, ::toupper)},
  };
  for (const auto& [a, b] : cases) {
    EXPECT_EQ(parse(a), parse(b)) << '"' << a << "\" vs \"" << b << '"';
    EXPECT_FALSE(parse(a).empty());
  }
}

TEST(MusicString, RejectsWhatItDoesNotAcceptAsAnIllegalFunctionCall) {
  const std::string cases[] = {"X",     "CX",
                               "1",     "#",
                               "-",     ".",
                               "C#-",   "P4",
                               "N10",   "<",
                               ">",     "MF",
                               "T",     "L",
                               "O",     "T31",
                               "T256",  "L0",
                               "L65",   "O7",
                               "O-1",   "C65",
                               "C99",   "B#",
                               "B+",    "E#",
                               "E+",    "C-",
                               "F-",    "c-",
                               "e#",    "T200\n",
                               "C;",    "T99999999999999999999",
                               "C\x91", "T200L8O3GFEGX"};
  for (const std::string& text : cases) {
    try {
      parse(text);
      ADD_FAILURE() << '"' << text << "\" was accepted";
    } catch (const RuntimeError& error) {
      EXPECT_STREQ(error.what(), "Illegal function call") << '"' << text << '"';
    }
  }
}

TEST(MusicString, AcceptsTheEndsOfEveryRange) {
  const ParsedMusic low = parse_music_string("T32L1O0C1", {});
  EXPECT_EQ(low.settings.tempo, 32);
  EXPECT_EQ(low.settings.length, 1);
  EXPECT_EQ(low.settings.octave, 0);
  const ParsedMusic high = parse_music_string("T255L64O6C64", {});
  EXPECT_EQ(high.settings.tempo, 255);
  EXPECT_EQ(high.settings.length, 64);
  EXPECT_EQ(high.settings.octave, 6);
  // Leading zeros are digits like any other.
  EXPECT_EQ(parse("T0200L008O03F"), parse("T200L8O3F"));
}

TEST(MusicString, KeepsTheSettingsForTheNextStringUnlessItSetsItsOwn) {
  const ParsedMusic set = parse_music_string("T150L16O2", {});
  EXPECT_EQ(set.settings.tempo, 150);
  EXPECT_EQ(set.settings.length, 16);
  EXPECT_EQ(set.settings.octave, 2);
  EXPECT_EQ(parse("C", set.settings), parse("T150L16O2C"));
  // Each phrase of the tune sets tempo, length and octave first: it plays the same whatever
  // came before, and leaves the same behind.
  const MusicSettings befores[] = {
      {}, {255, 64, 0}, {32, 1, 6}, parse_music_string(kFirstPhrase, {}).settings};
  for (const std::string& phrase : {kFirstPhrase, kSecondPhrase}) {
    const ParsedMusic fresh = parse_music_string(phrase, {});
    for (const MusicSettings& before : befores) {
      const ParsedMusic after = parse_music_string(phrase, before);
      EXPECT_EQ(after.entries, fresh.entries);
      EXPECT_EQ(after.settings.tempo, fresh.settings.tempo);
      EXPECT_EQ(after.settings.length, fresh.settings.length);
      EXPECT_EQ(after.settings.octave, fresh.settings.octave);
    }
  }
}

TEST(MusicString, EachPhraseOfTheTuneIs26NotesLasting2834Ticks) {
  for (const std::string& phrase : {kFirstPhrase, kSecondPhrase}) {
    const std::vector<MusicEntry> entries = parse(phrase);
    ASSERT_EQ(entries.size(), 52u);
    int eighths = 0, quarters = 0, total = 0;
    for (std::size_t i = 0; i < entries.size(); i += 2) {
      const MusicEntry& sound = entries[i];
      const MusicEntry& rest = entries[i + 1];
      ASSERT_EQ(sound.kind, Kind::Note);
      ASSERT_EQ(rest.kind, Kind::Gap);
      EXPECT_EQ(rest.divisor, 0);
      // At tempo 200 an eighth sounds 78 ticks and rests 10, a quarter 157 and 22.
      eighths += sound.ticks == 78 && rest.ticks == 10;
      quarters += sound.ticks == 157 && rest.ticks == 22;
      total += sound.ticks + rest.ticks;
    }
    EXPECT_EQ(eighths, 20);
    EXPECT_EQ(quarters, 6);
    EXPECT_EQ(total, 2834);
  }
  // "o3gfeg": G, F, E, G in octave 3; "o4c": C in octave 4.
  const std::vector<MusicEntry> first = parse(kFirstPhrase);
  const std::uint16_t divisors[] = {1193180 / 784, 1193180 / 699, 1193180 / 659, 1193180 / 784,
                                    1193180 / 1047};
  for (std::size_t i = 0; i < std::size(divisors); ++i) {
    EXPECT_EQ(first[2 * i].divisor, divisors[i]) << i;
  }
}

// Equal temperament from A = 440 Hz, in this player's octaves: A in octave 2 is 440 Hz, so
// the tune's octaves 3 and 4 lie an octave and two above the piano's middle.
double tempered(int octave, int semitone) {
  return 440.0 * std::pow(2.0, octave - 2 + (semitone - 9) / 12.0);
}

TEST(NoteFrequency, IsEqualTemperamentFromA440RoundedOnceInOctaveSix) {
  EXPECT_EQ(note_frequency(2, 9), 440);
  EXPECT_EQ(note_frequency(6, 9), 16 * 440);
  for (int semitone = 0; semitone < 12; ++semitone) {
    // Octave 6 is the tempered pitch to the nearest hertz...
    const int top = note_frequency(6, semitone);
    EXPECT_LE(std::abs(top - tempered(6, semitone)), 0.5) << "semitone " << semitone;
    for (int octave = 0; octave < 6; ++octave) {
      SCOPED_TRACE(::testing::Message() << "octave " << octave << ", semitone " << semitone);
      // ...and each octave below it is octave 6 divided by its power of two, rounded half up
      // once: not rounded again at each octave on the way down.
      const double divided = top / std::pow(2.0, 6 - octave);
      EXPECT_EQ(note_frequency(octave, semitone), static_cast<int>(std::floor(divided + 0.5)));
      // So it stays within a hertz of the tempered pitch, and an octave up is twice it.
      EXPECT_LE(std::abs(note_frequency(octave, semitone) - tempered(octave, semitone)), 1.0);
      EXPECT_LE(
          std::abs(note_frequency(octave + 1, semitone) - 2 * note_frequency(octave, semitone)), 1);
    }
  }
  // Every note is higher than the one a semitone below it.
  for (int note = 1; note < 7 * 12; ++note) {
    EXPECT_GT(note_frequency(note / 12, note % 12),
              note_frequency((note - 1) / 12, (note - 1) % 12))
        << note;
  }
  // Where the rounding shows: F in octave 3 is 698.5 before it, up to 699 (the tempered 698.46
  // would round down); C in octave 0 is 65.41 before it, down to 65.
  EXPECT_EQ(note_frequency(3, 5), 699);
  EXPECT_EQ(note_frequency(0, 0), 65);
}

TEST(NoteTime, DividesTheTempoAndAddsHalfForEachDotInTurn) {
  EXPECT_EQ(note_time(200, 8, 0), 60);
  EXPECT_EQ(note_time(200, 4, 0), 120);
  EXPECT_EQ(note_time(120, 4, 1), 300);
  EXPECT_EQ(note_time(120, 4, 3), 200 + 100 + 50 + 25);
  EXPECT_EQ(note_time(255, 64, 0), 5);
  EXPECT_EQ(note_time(255, 64, 2), 5 + 2 + 1);
  EXPECT_EQ(note_time(32, 1, 0), 3000);
}

TEST(EntryTicks, AddsHalfAndStopsAt65535) {
  const std::pair<int, int> cases[] = {{0, 0},         {1, 1},         {7, 10},
                                       {52, 78},       {105, 157},     {15, 22},
                                       {43689, 65533}, {43690, 65535}, {60000, 65535}};
  for (const auto& [units, ticks] : cases) EXPECT_EQ(entry_ticks(units), ticks) << units;
}

}  // namespace
}  // namespace kelmori

// SPDX-License-Identifier: MIT
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

namespace kelmori {

// The player's settings, kept from one play call to the next.
struct MusicSettings {
  int tempo = 120;  // quarter notes per minute, 32 to 255
  int length = 4;   // default note length, 1 to 64 (4 a quarter note)
  int octave = 4;   // 0 to 6
  friend bool operator==(const MusicSettings&, const MusicSettings&) = default;
};

// One entry of the note queue: a note, or the silent gap after it, lasting `ticks` music ticks.
struct MusicEntry {
  enum class Kind : std::uint8_t { Note, Gap };
  Kind kind;
  std::uint16_t ticks;
  // The tone's timer divisor: the square wave runs at 1193180 / divisor Hz. 0 for a gap.
  std::uint16_t divisor;
  friend bool operator==(const MusicEntry&, const MusicEntry&) = default;
};

// A parsed music string: its queue entries, and the settings it leaves behind.
struct ParsedMusic {
  std::vector<MusicEntry> entries;
  MusicSettings settings;
};

// Parses a whole music string, starting from `settings`. Raises RuntimeError
// "Illegal function call" for anything it does not accept; nothing of such a string is kept.
ParsedMusic parse_music_string(std::string_view text, MusicSettings settings);

// The tone frequency of a note, in Hz: semitone 0 (C) to 11 (B) in octave 0 to 6.
int note_frequency(int octave, int semitone);
// A note's time in the units of the music string (before articulation): length 1 to 64,
// `dots` dots.
int note_time(int tempo, int length, int dots);
// Music ticks for an entry of u time units: u + floor(u / 2), at most 65535.
std::uint16_t entry_ticks(int units);

}  // namespace kelmori

// SPDX-License-Identifier: MIT
#include "runtime/music_string.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <string>

#include "runtime/program_end.h"
#include "runtime/timing.h"

namespace kelmori {
namespace {

// Equal temperament, A = 16 x 440 Hz: octave 6, C to B.
constexpr std::array<int, 12> kOctave6 = {4186, 4435, 4699, 4978, 5274, 5588,
                                          5920, 6272, 6645, 7040, 7459, 7902};

// Marked as never returning, so callers can go on as if the check had passed: required_number
// dereferences its optional right after it.
[[noreturn]] void reject() {
  throw RuntimeError(kIllegalFunctionCall);
}

// Reads the string with blanks and tabs taken out, one character at a time.
class Reader {
 public:
  // Blanks are dropped even inside a number, so "T 1 20" reads as T120.
  explicit Reader(std::string_view text) {
    for (const char c : text) {
      if (c != ' ' && c != '\t') m_text.push_back(c);
    }
  }
  bool done() const { return m_at >= m_text.size(); }
  char peek() const { return done() ? '\0' : m_text[m_at]; }
  // Has no bounds check: call it only after done() or peek() has shown that a character is left.
  char next() { return m_text[m_at++]; }
  // A decimal number, if digits follow; values beyond any range are clamped so that they
  // still fail the range check.
  std::optional<int> number() {
    if (!std::isdigit(static_cast<unsigned char>(peek()))) return std::nullopt;
    long value = 0;
    while (std::isdigit(static_cast<unsigned char>(peek()))) {
      // The clamp is applied at each digit, so a long run of digits is consumed whole without
      // overflowing.
      value = std::min(value * 10 + (next() - '0'), 1000000L);
    }
    return static_cast<int>(value);
  }

 private:
  std::string m_text;
  std::size_t m_at = 0;
};

int required_number(Reader& reader, int low, int high) {
  const std::optional<int> value = reader.number();
  if (!value || *value < low || *value > high) reject();
  return *value;
}

// Semitone of a note letter within its octave, C = 0.
int semitone_of(char letter) {
  switch (letter) {
    case 'C':
      return 0;
    case 'D':
      return 2;
    case 'E':
      return 4;
    case 'F':
      return 5;
    case 'G':
      return 7;
    case 'A':
      return 9;
    default:
      return 11;  // B
  }
}

// Uses the tempo and octave in force at this point of the string. At tempo 120, length 4 and no
// dots, the time is 200: 175 units sound and 25 are silent, queued as 262 and 37 ticks.
void add_note(ParsedMusic& parsed, int semitone, int length, int dots) {
  const int time = note_time(parsed.settings.tempo, length, dots);
  // Normal articulation: seven eighths sound, the last eighth is silent.
  const int sounding = std::max(7 * time / 8, 1);
  // Both divisions round down, so the two parts can fall one short of the time: 300 gives 262 and
  // 37. Below 8 units the gap is 0 and no gap entry is queued.
  const int gap = time / 8;
  const int frequency = note_frequency(parsed.settings.octave, semitone);
  const auto divisor = static_cast<std::uint16_t>(kTimerHz / frequency);
  parsed.entries.push_back({MusicEntry::Kind::Note, entry_ticks(sounding), divisor});
  if (gap != 0) parsed.entries.push_back({MusicEntry::Kind::Gap, entry_ticks(gap), 0});
}

}  // namespace

int note_frequency(int octave, int semitone) {
  const int top = kOctave6[semitone];
  const int shift = 6 - octave;
  // Octave 6 must return here, since the rounding below would shift by -1. One octave down, 4435
  // gives 2217 + 1 = 2218.
  if (shift == 0) return top;
  // Shifted right, rounded half up: add the last bit shifted out.
  return (top >> shift) + ((top >> (shift - 1)) & 1);
}

int note_time(int tempo, int length, int dots) {
  int time = 96000 / (tempo * length);
  int added = time;
  for (int i = 0; i < dots; ++i) {
    // Each dot adds half of the previous addition: 200 becomes 300, then 350. The addition reaches
    // 0, so extra dots stay harmless.
    added /= 2;
    time += added;
  }
  return time;
}

std::uint16_t entry_ticks(int units) {
  return static_cast<std::uint16_t>(std::min(units + units / 2, 65535));
}

ParsedMusic parse_music_string(std::string_view text, MusicSettings settings) {
  // Commands change this copy, so they affect only later notes, and a throw leaves the caller's
  // settings as they were.
  ParsedMusic parsed{{}, settings};
  Reader reader(text);
  while (!reader.done()) {
    const char command = static_cast<char>(std::toupper(static_cast<unsigned char>(reader.next())));
    switch (command) {
      case 'T':
        parsed.settings.tempo = required_number(reader, 32, 255);
        break;
      case 'L':
        parsed.settings.length = required_number(reader, 1, 64);
        break;
      case 'O':
        parsed.settings.octave = required_number(reader, 0, 6);
        break;
      case 'A':
      case 'B':
      case 'C':
      case 'D':
      case 'E':
      case 'F':
      case 'G': {
        int semitone = semitone_of(command);
        const char accidental = reader.peek();
        if (accidental == '#' || accidental == '+') {
          // B and E take no sharp, C and F no flat, which also keeps the semitone within the
          // table's 0 to 11.
          if (command == 'B' || command == 'E') reject();
          reader.next();
          ++semitone;
        } else if (accidental == '-') {
          if (command == 'C' || command == 'F') reject();
          reader.next();
          --semitone;
        }
        int length = parsed.settings.length;
        if (const std::optional<int> own = reader.number()) {
          if (*own > 64) reject();
          // A length of 0 means the default, as if no number were given.
          if (*own != 0) length = *own;
        }
        int dots = 0;
        while (reader.peek() == '.') {
          reader.next();
          ++dots;
        }
        add_note(parsed, semitone, length, dots);
        break;
      }
      default:
        reject();
    }
  }
  return parsed;
}

}  // namespace kelmori

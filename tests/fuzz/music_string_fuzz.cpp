// SPDX-License-Identifier: MIT
// Feeds arbitrary bytes, up to 1 KB, as a music string to the parser and to the player on
// virtual time. Every rejection must be "Illegal function call" with nothing of the string
// sounding; every accepted string must sound exactly as its queue entries say, twice in a
// row (the second time from the settings the first left behind), and end silent.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "host/virtual_time/virtual_machine.h"
#include "runtime/music_player.h"
#include "runtime/music_string.h"
#include "runtime/program_end.h"
#include "runtime/runtime.h"

namespace kelmori {
namespace {

constexpr std::size_t kMaxInput = 1024;
// A valid 1 KB string can hold hours of music. The player's work per tick is the same at any
// length, so strings whose two plays last longer than this are parsed but not played: it
// keeps every input well under a second.
constexpr std::int64_t kMaxPlayedTicks = 10 * 60 * kTimerHz / kCountsPerMusicTick;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "music string fuzz: %s\n", what);
  std::abort();
}

void check(bool holds, const char* what) {
  if (!holds) fail(what);
}

// The parse, or nothing when the string is rejected, which must be "Illegal function call".
std::optional<ParsedMusic> parse(std::string_view text, const MusicSettings& settings) {
  try {
    return parse_music_string(text, settings);
  } catch (const RuntimeError& error) {
    check(std::strcmp(error.what(), kIllegalFunctionCall) == 0, "rejection of another kind");
    return std::nullopt;
  }
}

// What the parser gives must be something the player can sound: a note has a tone, a gap
// follows a note, nothing lasts zero ticks, and the settings stay in their ranges.
void check_entries(const ParsedMusic& parsed) {
  const MusicEntry* previous = nullptr;
  for (const MusicEntry& entry : parsed.entries) {
    check(entry.ticks >= 1, "an entry of zero ticks");
    if (entry.kind == MusicEntry::Kind::Note) {
      check(entry.divisor != 0, "a note without a tone");
    } else {
      check(entry.divisor == 0, "a gap with a tone");
      check(previous != nullptr && previous->kind == MusicEntry::Kind::Note,
            "a gap that follows no note");
    }
    previous = &entry;
  }
  const MusicSettings& s = parsed.settings;
  check(s.tempo >= 32 && s.tempo <= 255 && s.length >= 1 && s.length <= 64 && s.octave >= 0 &&
            s.octave <= 6,
        "settings out of range");
}

// A virtual machine that keeps hold of the music player, so the program can wait for the
// queue to run empty and the check can see the player stopped.
class FuzzMachine : public VirtualMachine {
 public:
  FuzzMachine() : VirtualMachine(Settings{}) {}
  void attach_music(MusicPlayer& player) override {
    m_player = &player;
    VirtualMachine::attach_music(player);
  }
  MusicPlayer& player() { return *m_player; }

 private:
  MusicPlayer* m_player = nullptr;
};

// The tone log a run of these entries must leave, one change per change of divisor, from the
// first change on: the divisor and how long it lasts, in music ticks.
struct Span {
  std::uint16_t divisor;
  std::int64_t ticks;
};
std::vector<Span> expected_spans(const std::vector<MusicEntry>& entries) {
  std::vector<Span> spans;
  for (const MusicEntry& entry : entries) {
    if (!spans.empty() && spans.back().divisor == entry.divisor) {
      spans.back().ticks += entry.ticks;
    } else {
      spans.push_back({entry.divisor, entry.ticks});
    }
  }
  return spans;
}

void run_player(std::string_view text, const std::optional<ParsedMusic>& first,
                const std::optional<ParsedMusic>& second) {
  FuzzMachine machine;
  Runtime runtime(machine);
  const int exit_code = runtime.run([&](Runtime& rt) {
    rt.play(text);
    rt.play(text);
    // Let the tail of the tune play out.
    const auto silent = [&] { return !machine.player().playing(); };
    while (machine.wait(silent, WakeOn::Done) != Woken::Done) {
    }
  });
  check(!machine.player().playing(), "the player still plays after the end");
  const std::vector<ToneChange>& tones = machine.tone_changes();

  if (!first) {
    check(exit_code == 1, "a rejected string did not end with exit code 1");
    check(tones.empty(), "a rejected string sounded");
    return;
  }
  std::vector<MusicEntry> entries = first->entries;
  if (second) entries.insert(entries.end(), second->entries.begin(), second->entries.end());
  check(exit_code == (second ? 0 : 1), "wrong exit code");
  if (entries.empty()) {
    check(tones.empty(), "a string without notes sounded");
    return;
  }
  // Each span starts where the one before ended; after the last entry the tone is silent
  // (a last gap is silent already, so it leaves no change of its own).
  std::vector<Span> spans = expected_spans(entries);
  std::int64_t total = 0;
  for (const Span& span : spans) total += span.ticks;
  if (spans.back().divisor != 0) spans.push_back({0, 0});
  check(tones.size() == spans.size(), "the tone log has other changes than the entries");
  for (std::size_t i = 0; i < spans.size(); ++i) {
    check(tones[i].divisor == spans[i].divisor, "a tone other than the entry's");
    if (i + 1 < spans.size()) {
      check(tones[i + 1].at - tones[i].at == spans[i].ticks * kCountsPerMusicTick,
            "an entry sounded for another time than its ticks");
    }
  }
  check(machine.now() == tones.front().at + total * kCountsPerMusicTick,
        "the queue ran empty at another time than the entries' end");
}

}  // namespace
}  // namespace kelmori

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kelmori;
  if (size > kMaxInput) return -1;  // not added to the corpus
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::optional<ParsedMusic> first = parse(text, MusicSettings{});
  std::optional<ParsedMusic> second;
  if (first) {
    check_entries(*first);
    second = parse(text, first->settings);
    check(second.has_value(), "a string accepted once is rejected the second time");
    check_entries(*second);
  }
  std::int64_t ticks = 0;
  if (first) {
    for (const MusicEntry& entry : first->entries) ticks += entry.ticks;
    for (const MusicEntry& entry : second->entries) ticks += entry.ticks;
  }
  if (ticks <= kMaxPlayedTicks) run_player(text, first, second);
  return 0;
}

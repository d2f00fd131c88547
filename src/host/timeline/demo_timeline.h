#pragma once
#include <array>
#include <cstdint>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "host/timeline/seek_key.h"
#include "host/virtual_time/virtual_machine.h"

namespace kelmori {

// The demo's five parts, in order.
enum class Part { Title, Blob, Star, Cube, Closing };
inline constexpr int kParts = 5;

// "title", "blob", "star", "cube", "closing screen".
const char* part_name(Part part);

// The demo's own time: how long a run lasts and where its parts begin, in timer counts from
// the program's start.
struct DemoTimeline {
  std::int64_t length = 0;
  // A part the run does not reach (after a break, say) begins at `length`.
  std::array<std::int64_t, kParts> part_starts{};
  // The tone changes of the whole run, for a host that makes the tone's marks ahead.
  std::vector<ToneChange> tone_changes;

  Part part_at(std::int64_t counts) const;
};

// Runs the demo once on virtual time with nothing written (a few tens of milliseconds) and
// notes where it ends and where each part begins.
DemoTimeline survey_timeline(VirtualMachine::Settings settings);
// The same on a thread of its own, for a real-time host that starts playing meanwhile.
std::shared_future<DemoTimeline> survey_in_background(int fps, std::int64_t start_time_of_day);

// Where a seek key goes from `now`: a moment from 0 to the run's length (where the program
// ends), or nothing when there is nowhere to go (no part after the last).
std::optional<std::int64_t> seek_target(SeekKey key, std::int64_t now,
                                        const DemoTimeline& timeline);

// "0:47 / 1:10  cube": the moment, the run's length and the part.
std::string position_text(std::int64_t now, const DemoTimeline& timeline);

}  // namespace kelmori

// SPDX-License-Identifier: MIT
#pragma once
#include <array>
#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/timeline/seek_key.h"
#include "host/virtual_time/virtual_machine.h"
#include "runtime/runtime.h"

namespace kelmori {

// The demo's five parts, in order.
enum class Part { Title, Blob, Star, Cube, Closing };
inline constexpr int kParts = 5;

// "title", "blob", "star", "cube", "closing screen".
const char* part_name(Part part);

// Where a part of the program began in a run on virtual time, with the state of the runtime
// and the machine there: a run with the same settings begins there and goes on exactly as the
// whole program does, so a seek costs at most one part's run rather than the whole program's.
struct PartCheckpoint {
  std::int64_t at = 0;  // timer counts from the program's start
  Runtime::Part part = nullptr;
  Runtime::PartState runtime{};
  VirtualMachine::State machine{};
};

// The checkpoints of one run, in time order, and the settings of that run.
struct PartCheckpoints {
  int fps = 60;
  std::int64_t start_time_of_day = 0;
  std::vector<PartCheckpoint> parts{};
  // The last one at or before `counts`, for a run with these settings; none before the first.
  const PartCheckpoint* before(std::int64_t counts) const;
  // The memory they take.
  std::size_t bytes() const;
};

// The demo's own time: how long a run lasts and where its parts begin, in timer counts from
// the program's start.
struct DemoTimeline {
  std::int64_t length = 0;
  // A part the run does not reach (after a break, say) begins at `length`.
  std::array<std::int64_t, kParts> part_starts{};
  // The tone changes of the whole run, for a host that makes the tone's marks ahead.
  std::vector<ToneChange> tone_changes;
  // Where the run can be begun again, for seeks; none for a run with scripted keys or costs.
  std::shared_ptr<const PartCheckpoints> checkpoints;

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
// Its pieces: "0:47", the whole seconds of the moment within the run; "1:10", the run's length
// to the nearest second.
std::string moment_text(std::int64_t now, const DemoTimeline& timeline);
std::string length_text(const DemoTimeline& timeline);

}  // namespace kelmori

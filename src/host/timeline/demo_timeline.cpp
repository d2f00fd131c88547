// SPDX-License-Identifier: MIT
#include "host/timeline/demo_timeline.h"

#include <algorithm>
#include <cstdio>

#include "demo/scenes.h"
#include "runtime/runtime.h"
#include "runtime/timing.h"

namespace kelmori {
namespace {

// Learns when the parts of the demo begin by running it once on a virtual machine, then answers
// questions about moments from the result. The survey watches how pictures are shown to find the
// starts, and may also store resumable states along the way. Everything it learns ends up in one
// DemoTimeline, which seeking, part lookup and the position text only read. The survey can run on
// another thread, since it builds its own machine and runtime.
constexpr std::int64_t kSeekStep = 5 * kTimerHz;
// Previous part within this long of a part's start goes to the part before, as a player's
// previous-track key does.
constexpr std::int64_t kJustBegun = 2 * kTimerHz;

std::string minutes_and_seconds(std::int64_t seconds) {
  char text[48];
  std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(seconds / 60),
                static_cast<long long>(seconds % 60));
  return text;
}

// Every part opens by selecting its screen mode, which puts the page on view outside the
// frame loop: a part begins at the first picture shown other than by a page copy after the
// frames of the part before.
class SurveyMachine : public VirtualMachine {
 public:
  explicit SurveyMachine(const Settings& settings) : VirtualMachine(settings) {}

  void show(const FrameView& view, bool page_copy) override {
    // The title's own opening picture doesn't count, as no page copy has come before it. Several
    // direct pictures in a row count once, because the next line clears the flag after the first.
    // The bound on m_found keeps further ones out of the array.
    if (!page_copy && m_after_frames && m_found < kParts) m_starts[m_found++] = now();
    m_after_frames = page_copy;
    VirtualMachine::show(view, page_copy);
  }

  std::array<std::int64_t, kParts> m_starts{};
  int m_found = 1;  // the title begins at 0

 private:
  bool m_after_frames = false;
};

}  // namespace

const PartCheckpoint* PartCheckpoints::before(std::int64_t counts) const {
  const PartCheckpoint* found = nullptr;
  // The last match wins, so this relies on the checkpoints standing in time order. The pointer
  // returned points into `parts` and lasts only while that vector is unchanged.
  for (const PartCheckpoint& checkpoint : parts) {
    if (checkpoint.at <= counts) found = &checkpoint;
  }
  return found;
}

std::size_t PartCheckpoints::bytes() const {
  std::size_t total = sizeof(*this);
  for (const PartCheckpoint& checkpoint : parts) {
    // sizeof covers the checkpoint itself; the display's own count and the tone list are added to
    // it.
    total += sizeof(checkpoint) + checkpoint.runtime.display.bytes() +
             checkpoint.machine.tones.size() * sizeof(ToneChange);
  }
  return total;
}

const char* part_name(Part part) {
  switch (part) {
    case Part::Title:
      return "title";
    case Part::Blob:
      return "blob";
    case Part::Star:
      return "star";
    case Part::Cube:
      return "cube";
    case Part::Closing:
      return "closing screen";
  }
  return "";
}

Part DemoTimeline::part_at(std::int64_t counts) const {
  // A moment exactly on a boundary belongs to the part that begins there, and one before 0 to the
  // title.
  int part = 0;
  while (part + 1 < kParts && part_starts[part + 1] <= counts) ++part;
  return static_cast<Part>(part);
}

DemoTimeline survey_timeline(VirtualMachine::Settings settings) {
  // Only where the parts begin is wanted, not the pictures.
  settings.copy_pictures = false;
  SurveyMachine machine(settings);
  Runtime runtime(machine);
  // Where each part begins, for seeks; the runs that begin there have no keys or costs.
  auto checkpoints = std::make_shared<PartCheckpoints>(PartCheckpoints{
      .fps = settings.fps, .start_time_of_day = settings.start_time_of_day, .parts = {}});
  const bool resumable =
      settings.keys.empty() && settings.clock_read_cost == 0 && settings.statement_cost == 0;
  if (resumable) {
    // The callback holds the machine and the checkpoints by reference, so `checkpoints` may be
    // moved from only after the run. Where the runtime gives no state, no checkpoint is made.
    runtime.watch_parts([&](Runtime::Part part, const Runtime& at) {
      if (auto state = at.part_state()) {
        checkpoints->parts.push_back({.at = machine.now(),
                                      .part = part,
                                      .runtime = std::move(*state),
                                      .machine = machine.state()});
      }
    });
  }
  runtime.run(title_sequence);
  DemoTimeline timeline;
  if (resumable) timeline.checkpoints = std::move(checkpoints);
  timeline.length = machine.now();
  // Fill first, then copy over it: with m_found at 3, the last two parts keep `length` as their
  // start, which seek_target takes as not reached.
  timeline.part_starts.fill(timeline.length);
  std::copy_n(machine.m_starts.begin(), machine.m_found, timeline.part_starts.begin());
  timeline.tone_changes = machine.tone_changes();
  return timeline;
}

std::shared_future<DemoTimeline> survey_in_background(int fps, std::int64_t start_time_of_day) {
  const VirtualMachine::Settings settings{.fps = fps, .start_time_of_day = start_time_of_day};
  // The settings are captured by value because the thread outlives this call. With
  // std::launch::async, dropping the last copy of the future waits for the survey to end.
  return std::async(std::launch::async, [settings] { return survey_timeline(settings); });
}

std::optional<std::int64_t> seek_target(SeekKey key, std::int64_t now,
                                        const DemoTimeline& timeline) {
  const auto& starts = timeline.part_starts;
  const int part = static_cast<int>(timeline.part_at(now));
  switch (key) {
    case SeekKey::Forward:
      return std::min(now + kSeekStep, timeline.length);
    case SeekKey::Back:
      return std::max<std::int64_t>(now - kSeekStep, 0);
    case SeekKey::NextPart:
      if (part + 1 >= kParts || starts[part + 1] >= timeline.length) return std::nullopt;
      return starts[part + 1];
    case SeekKey::PreviousPart:
      // With a part that begins at 30 s, 31 s goes to the part before and 32 s back to 30 s. The
      // title has none before it, so it goes to its own start.
      if (now - starts[part] < kJustBegun && part > 0) return starts[part - 1];
      return starts[part];
    case SeekKey::Home:
      return 0;
  }
  return std::nullopt;
}

std::string moment_text(std::int64_t now, const DemoTimeline& timeline) {
  return minutes_and_seconds(std::clamp<std::int64_t>(now, 0, timeline.length) / kTimerHz);
}

std::string length_text(const DemoTimeline& timeline) {
  // Adding half a second before the division rounds to the nearest: a run of 69.6 s reads "1:10",
  // while moment_text, which rounds down, stops at "1:09".
  return minutes_and_seconds((timeline.length + kTimerHz / 2) / kTimerHz);
}

std::string position_text(std::int64_t now, const DemoTimeline& timeline) {
  return moment_text(now, timeline) + " / " + length_text(timeline) + "  " +
         part_name(timeline.part_at(now));
}

}  // namespace kelmori

// SPDX-License-Identifier: MIT
// The demo's time as a timeline: a run on virtual time hands over to a machine on real time
// with the recorder's state at the moment asked for; the parts, the seek keys' targets and the
// position line.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <vector>

#include "demo/scenes.h"
#include "demo_run.h"
#include "host/command_line/options.h"
#include "host/timeline/demo_timeline.h"
#include "host/timeline/position_overlay.h"
#include "host/timeline/timeline_machine.h"
#include "runtime/runtime.h"
#include "runtime/tone_synth.h"
#include "screen_text.h"
#include "still_real_time.h"

namespace kelmori::testing {
namespace {

using Stop = StillRealTime::Stop;

// The recorder's whole run at 60 frames a second: its frames and its sound.
struct Recording {
  std::vector<std::vector<std::uint8_t>> frames;
  std::vector<std::int16_t> samples;
};

const Recording& recording() {
  static const Recording whole = [] {
    Recording r;
    VirtualMachine machine(test_settings(), [&](std::int64_t, const FrameView& view) {
      r.frames.emplace_back(view.pixels, view.pixels + view.width * view.height);
    });
    Runtime runtime(machine);
    runtime.run(title_sequence);
    r.samples = render_tone_changes(machine.tone_changes(), machine.now(), ToneSettings{});
    return r;
  }();
  return whole;
}

// The real time took over at `moment` with the recorder's frame there, and the tone goes on
// from the recorder's sample there, up to the next music tick; `mid_note`: loud there.
void expect_recorders_moment(StillRealTime& real, double moment, bool mid_note = false) {
  const std::size_t frame = static_cast<std::size_t>(counts(moment) * 60 / kTimerHz);
  EXPECT_EQ(real.shown, recording().frames.at(frame));
  ASSERT_TRUE(real.tone);
  const std::int64_t t0 = (frame * kTimerHz + 59) / 60;
  EXPECT_EQ(real.sample, sample_at(t0, 48000));
  EXPECT_EQ(real.next_music_tick, t0 / kCountsPerMusicTick + 1);
  const std::int64_t until = sample_at(real.next_music_tick * kCountsPerMusicTick, 48000);
  std::vector<std::int16_t> goes_on(static_cast<std::size_t>(until - real.sample));
  real.tone->render(goes_on.data(), goes_on.size());
  const auto from = recording().samples.begin() + (real.sample - kToneSynthDelay);
  EXPECT_TRUE(std::equal(goes_on.begin(), goes_on.end(), from));
  if (mid_note) {
    EXPECT_GT(std::abs(*from), 4000) << "the moment should fall mid-note";
  }
}

// The parts' checkpoints of the survey, as a session hands them to its timeline.
TimelineMachine::Settings with_checkpoints(std::int64_t from) {
  static const DemoTimeline survey = survey_timeline(test_settings());
  return {.fps = 60, .from = from, .checkpoints = [] { return survey.checkpoints; }};
}

// A seek from the program's start and one from the checkpoint of its part go the same way.
class Timeline : public ::testing::TestWithParam<bool> {
 protected:
  TimelineMachine::Settings settings(std::int64_t from) const {
    if (GetParam()) return with_checkpoints(from);
    return {.fps = 60, .from = from};
  }
};

TEST_P(Timeline, RealTimeTakesOverWithTheRecordersFrameAndSoundAtTheMoment) {
  // A moment in each part, one in the closing screen's first pause (the picture is on view,
  // no frame comes) and one in the tune, mid-note; and each part's first moment, where a seek
  // from a checkpoint begins.
  std::vector<double> moments{4.5, 12.0, 30.03, 47.0, 56.2, 60.0};
  const auto& starts = survey_timeline(test_settings()).part_starts;
  for (std::size_t part = 1; part < starts.size(); ++part) {
    moments.push_back(static_cast<double>(starts[part]) / kTimerHz);
  }
  for (const double moment : moments) {
    SCOPED_TRACE(moment);
    StillRealTime real;
    TimelineMachine timeline(real, settings(counts(moment)));
    EXPECT_THROW(timeline.run(title_sequence), Stop);
    expect_recorders_moment(real, moment, moment == 60.0);
  }
}

TEST_P(Timeline, SeeksBackAndForthInTheTuneResumeItAtTheRecordersSample) {
  // Each run after the first goes on from the tone's state at a change an earlier run made:
  // back within the tune, forward past where any run went, back before the tune.
  StillRealTime real;
  TimelineMachine timeline(real, settings(counts(66.5)));
  EXPECT_THROW(timeline.run(title_sequence), Stop);
  expect_recorders_moment(real, 66.5);
  for (const double moment : {61.3, 64.2, 68.0, 30.03, 62.0}) {
    SCOPED_TRACE(moment);
    real.tone.reset();
    timeline.seek(counts(moment));
    EXPECT_THROW(timeline.run(title_sequence), Stop);
    expect_recorders_moment(real, moment);
  }
}

INSTANTIATE_TEST_SUITE_P(FromTheStartOrAPartsCheckpoint, Timeline, ::testing::Bool(),
                         [](const auto& info) {
                           return info.param ? "FromCheckpoints" : "FromTheStart";
                         });

// Real time on which a second has gone by since the hand-over; its frames go on until
// `frames_stop`, so that a pause the seek carries over can begin.
class RunningRealTime : public StillRealTime {
 public:
  std::int64_t now() override { return StillRealTime::now() + counts(1.0); }
  void show(const FrameView& view, bool page_copy) override {
    shown.assign(view.pixels, view.pixels + view.width * view.height);
    if (page_copy && frames_stop) throw Stop{};
  }
  bool frames_stop = false;
};

TEST(Timeline, ASeekArrivesPausedOrPlayingAsAskedAndAPauseHoldsThePosition) {
  // A moment amid a part's frames, and one in the closing screen's first pause, where the
  // program waits with its picture on view.
  for (const double moment : {30.03, 56.2}) {
    SCOPED_TRACE(moment);
    const std::size_t frame = static_cast<std::size_t>(counts(moment) * 60 / kTimerHz);
    const std::int64_t frame_start = (frame * kTimerHz + 59) / 60;
    RunningRealTime real;
    TimelineMachine timeline(real, with_checkpoints(0));
    using Arrival = TimelineMachine::Arrival;

    // Held: paused at the moment's frame, and the position stays there as the clock runs on.
    timeline.seek(counts(moment), Arrival::Hold);
    EXPECT_TRUE(timeline.paused()) << "paused once the seek arrives";
    EXPECT_THROW(timeline.run(title_sequence), Stop);
    EXPECT_EQ(real.shown, recording().frames.at(frame));
    EXPECT_TRUE(timeline.paused());
    EXPECT_EQ(timeline.position(), frame_start);
    EXPECT_EQ(real.now(), frame_start + counts(1.0));

    // Played: from the same moment on, the position the clock's.
    real.frames_stop = true;
    timeline.seek(counts(moment), Arrival::Play);
    EXPECT_FALSE(timeline.paused());
    EXPECT_THROW(timeline.run(title_sequence), Stop);
    EXPECT_FALSE(timeline.paused());
    EXPECT_EQ(timeline.position(), real.now());
  }
}

TEST(PartCheckpoints, OneAtEveryPartsStartAndSmall) {
  const DemoTimeline survey = survey_timeline(test_settings());
  ASSERT_TRUE(survey.checkpoints);
  const std::vector<PartCheckpoint>& parts = survey.checkpoints->parts;
  // The blob, the star, the cube and the closing screen; the title is the program's start.
  ASSERT_EQ(parts.size(), 4u);
  for (std::size_t i = 0; i < parts.size(); ++i) EXPECT_EQ(parts[i].at, survey.part_starts[i + 1]);
  EXPECT_EQ(survey.checkpoints->before(survey.part_starts[1] - 1), nullptr);
  EXPECT_EQ(survey.checkpoints->before(survey.part_starts[3] + 1), &parts[2]);
  EXPECT_LT(survey.checkpoints->bytes(), 1u << 20);
  // A run with scripted keys is not one a seek can begin in.
  VirtualMachine::Settings keyed = test_settings();
  keyed.keys = parse_key_script("3:a");
  EXPECT_FALSE(survey_timeline(keyed).checkpoints);
}

TEST(Timeline, FindsTheLengthAndThePartsWhereTheRecorderChangesScene) {
  const DemoTimeline timeline = survey_timeline(test_settings());
  const Recording& whole = recording();
  EXPECT_EQ(static_cast<std::size_t>((timeline.length * 60 + kTimerHz - 1) / kTimerHz),
            whole.frames.size());
  // Each part starts on a frame slot: that frame is the part's first, the one before is not.
  const std::size_t sizes[kParts] = {320 * 200, 320 * 200, 320 * 200, 320 * 200, 640 * 480};
  EXPECT_EQ(timeline.part_starts[0], 0);
  for (int part = 1; part < kParts; ++part) {
    SCOPED_TRACE(part_name(static_cast<Part>(part)));
    const std::int64_t start = timeline.part_starts[part];
    const std::size_t frame = static_cast<std::size_t>(start * 60 / kTimerHz);
    EXPECT_EQ((frame * kTimerHz + 59) / 60, static_cast<std::size_t>(start));
    EXPECT_GE(start, timeline.part_starts[part - 1] + counts(10));
    EXPECT_EQ(whole.frames[frame].size(), sizes[part]);
    EXPECT_NE(whole.frames[frame], whole.frames[frame - 1]);
    EXPECT_EQ(timeline.part_at(start), static_cast<Part>(part));
    EXPECT_EQ(timeline.part_at(start - 1), static_cast<Part>(part - 1));
  }
}

TEST(Timeline, SeekKeysGoWhereTheKeyTableSays) {
  DemoTimeline timeline;
  timeline.length = counts(69.5);
  timeline.part_starts = {0, counts(10), counts(25), counts(40), counts(55)};
  const struct {
    SeekKey key;
    double now;
    std::optional<double> target;
  } cases[] = {
      {SeekKey::Forward, 12, 17},
      {SeekKey::Forward, 66, 69.5},  // to the end
      {SeekKey::Back, 12, 7},
      {SeekKey::Back, 3, 0},
      {SeekKey::NextPart, 3, 10},
      {SeekKey::NextPart, 10, 25},
      {SeekKey::NextPart, 60, {}},      // nothing after the closing
                                        // screen
      {SeekKey::PreviousPart, 30, 25},  // this part's start
      {SeekKey::PreviousPart, 26, 10},  // just begun: the part before
      {SeekKey::PreviousPart, 1, 0},
      {SeekKey::Home, 47, 0},
  };
  for (const auto& c : cases) {
    const auto target = seek_target(c.key, counts(c.now), timeline);
    ASSERT_EQ(target.has_value(), c.target.has_value()) << c.now;
    if (target) {
      EXPECT_EQ(*target, counts(*c.target)) << static_cast<int>(c.key) << " " << c.now;
    }
  }
  EXPECT_EQ(position_text(counts(47.9), timeline), "0:47 / 1:10  cube");
  EXPECT_EQ(position_text(counts(56), timeline), "0:56 / 1:10  closing screen");
}

TEST(Timeline, ThePositionLineGoesOverACopyOnTheTextGrid) {
  for (const auto& [width, height, row] : {std::tuple{320, 200, 24}, {640, 480, 29}}) {
    std::vector<std::uint8_t> page(static_cast<std::size_t>(width) * height, 2);
    const FrameView picture{width, height, page.data(), height == 200 ? 7 : 12, 1, 1};
    std::vector<std::uint8_t> buffer;
    const FrameView view = with_position_line(picture, "0:47 / 1:10  cube", buffer);
    // The box's cells either side read as blanks; the rest of the row is the picture's.
    EXPECT_EQ(screen_row(view, row), "  0:47 / 1:10  cube");
    EXPECT_TRUE(std::all_of(page.begin(), page.end(), [](std::uint8_t p) { return p == 2; }));
    EXPECT_EQ(view.pixels[0], 2);
  }
}

// A host that covers the picture's bottom rows (the page's controls over it) has the line go
// up the text grid to the lowest row whose box clears them; never above the second row.
TEST(Timeline, ThePositionLineStandsAboveTheRowsTheHostCovers) {
  constexpr int kAll = std::numeric_limits<int>::max();
  for (const auto& [width, height, inset, row] : {std::tuple{320, 200, 0, 24},
                                                  {320, 200, -7, 24},  // nothing covered: as ever
                                                  {320, 200, 4, 24},   // under the box's foot
                                                  {320, 200, 5, 23},
                                                  {320, 200, 18, 22},  // the page's bar at 800x600
                                                  {320, 200, 200, 2},
                                                  {320, 200, kAll, 2},  // all of it, and more
                                                  {640, 480, 0, 29},
                                                  {640, 480, 42, 26},
                                                  {640, 480, 481, 2}}) {
    std::vector<std::uint8_t> page(static_cast<std::size_t>(width) * height, 2);
    const FrameView picture{width, height, page.data(), height == 200 ? 7 : 12, 1, 1};
    std::vector<std::uint8_t> buffer;
    const FrameView view = with_position_line(picture, "0:47 / 1:10  cube", buffer, inset);
    const std::string what =
        std::to_string(height) + " rows, " + std::to_string(inset) + " covered";
    EXPECT_EQ(screen_row(view, row), "  0:47 / 1:10  cube") << what;
    // Every row but the box's is the picture's: the covered ones too, where the box clears them.
    const int cell = height == 200 ? 8 : 16;
    const int box_top = (row - 1) * cell - cell / 2;
    for (int y = 0; y < height; ++y) {
      if (y >= box_top && y < box_top + 2 * cell) continue;
      const std::uint8_t* line = view.pixels + static_cast<std::size_t>(y) * width;
      ASSERT_TRUE(std::all_of(line, line + width, [](std::uint8_t p) { return p == 2; }))
          << what << ", row " << y;
    }
    EXPECT_TRUE(std::all_of(page.begin(), page.end(), [](std::uint8_t p) { return p == 2; }));
  }
}

TEST(Timeline, ThePositionLineShowsUntilTheSeekArrivesAndForAboutASecondAfter) {
  using std::chrono::milliseconds;
  const auto t0 = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
  PositionLineTimer line;
  EXPECT_FALSE(line.showing(0, t0));
  line.seek_asked(0);
  // A slow seek: still under way 5 s after its key, the line stays.
  EXPECT_TRUE(line.showing(0, t0 + milliseconds(5000)));
  // It arrives: the line shows for kPositionLineTime from then.
  EXPECT_TRUE(line.showing(1, t0 + milliseconds(5100)));
  EXPECT_TRUE(line.showing(1, t0 + milliseconds(5100) + kPositionLineTime - milliseconds(1)));
  EXPECT_FALSE(line.showing(1, t0 + milliseconds(5100) + kPositionLineTime));
  // Another key waits for the next arrival, not the one before it.
  line.seek_asked(1);
  EXPECT_TRUE(line.showing(1, t0 + milliseconds(60000)));
  EXPECT_TRUE(line.showing(2, t0 + milliseconds(60000)));
  EXPECT_FALSE(line.showing(2, t0 + milliseconds(60000) + kPositionLineTime));
}

}  // namespace
}  // namespace kelmori::testing

// SPDX-License-Identifier: MIT
// A player's controls in the real-time session, on virtual time: frame step, speed, loops,
// the A-B loop, volume and screenshots, against the recorder's frames and samples.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "demo/scenes.h"
#include "demo_run.h"
#include "host/recorders/shared/png_writer.h"
#include "host/session/key_table.h"
#include "host/session/screenshot.h"
#include "host/timeline/play_speed.h"
#include "stepped_time.h"
#include "tone_measure.h"

namespace kelmori::testing {
namespace {

using namespace std::chrono_literals;

const std::int64_t kNoon = system_ticks_at(12 * 3600);

// A picture as a 64-bit FNV-1a hash of its size and pixels: a whole run's frames, kept so,
// take a few kilobytes.
using Frame = std::uint64_t;

Frame pixels_of(const FrameView& view) {
  std::uint64_t hash = 1469598103934665603ull;
  const auto add = [&](std::uint64_t word) {
    hash = (hash ^ word) * 1099511628211ull;
    hash ^= hash >> 29;
  };
  add(static_cast<std::uint64_t>(view.width) << 32 | static_cast<std::uint32_t>(view.height));
  const std::size_t size = static_cast<std::size_t>(view.width) * view.height;
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, view.pixels + i, 8);
    add(word);
  }
  for (; i < size; ++i) add(view.pixels[i]);
  return hash;
}

// The recorder's whole run at 60 frames a second from a time of day: its frames and its
// tone changes.
struct Recording {
  std::vector<Frame> frames;
  std::vector<ToneChange> tones;
  std::int64_t length = 0;
};

const Recording& recording(std::int64_t time_of_day = kNoon) {
  static std::map<std::int64_t, Recording> made;
  auto found = made.find(time_of_day);
  if (found != made.end()) return found->second;
  Recording r;
  VirtualMachine machine(
      {.fps = 60, .start_time_of_day = time_of_day},
      [&](std::int64_t, const FrameView& view) { r.frames.push_back(pixels_of(view)); });
  Runtime runtime(machine);
  runtime.run(title_sequence);
  r.tones = machine.tone_changes();
  r.length = machine.now();
  return made.emplace(time_of_day, std::move(r)).first->second;
}

std::int64_t frame_start(std::int64_t frame) {
  return (frame * kTimerHz + 59) / 60;
}

// A real-time session on stepped time: `drive` is called on the program's thread after every
// sleep and page copy, and ends the run by closing the session.
struct SteppedSession {
  explicit SteppedSession(SessionSettings settings)
      : session(with_time(std::move(settings)), time) {
    time.hear(session.machine(), ToneSettings{});
  }
  SessionSettings with_time(SessionSettings settings) {
    settings.steady_now = time.steady_now();
    if (!settings.survey.valid()) settings.survey = ready_survey(settings.start_time_of_day);
    return settings;
  }
  // Runs the program to its end, `drive` deciding along the way.
  int run(std::function<void()> drive) {
    time.after_sleep = drive;
    time.on_page_copy = [drive](std::int64_t) { drive(); };
    return session.run_program();
  }

  SteppedTime time;
  RealTimeSession session;
};

SessionSettings noon(std::int64_t from, PlaySpeed speed = {}) {
  return {.pacing = {.kind = Pacing::Kind::Fixed, .fps = 60},
          .from = from,
          .start_time_of_day = kNoon,
          .speed = speed};
}

HostKey typed(char c) {
  return {.name = HostKey::Name::Character, .code = c};
}

// A key going down in the window (the other hosts' keys are the same rows of the key table).
void press(RealTimeSession& session, const HostKey& key, KeyHost host = KeyHost::Window) {
  session.key(key, host);
}

TEST(PlaySpeed, ReadsExactlyAndStepsAsTheKeysSay) {
  const struct {
    const char* text;
    std::optional<PlaySpeed> speed;
  } cases[] = {
      {"1", PlaySpeed{}},        {"0.5", PlaySpeed{1, 2}}, {"0.25", PlaySpeed{1, 4}},
      {"4", PlaySpeed{4, 1}},    {"4.0", PlaySpeed{4, 1}}, {"1.25", PlaySpeed{5, 4}},
      {"0.3", PlaySpeed{3, 10}}, {".5", PlaySpeed{1, 2}},  {"0.2", std::nullopt},
      {"4.01", std::nullopt},    {"", std::nullopt},       {"x", std::nullopt},
      {"1e0", std::nullopt},     {"-1", std::nullopt},     {"0.1234567", std::nullopt},
      {"1..2", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(PlaySpeed::parse(c.text), c.speed) << c.text;

  // Down and up the ladder, from its steps and from between them; halved and doubled within
  // the range.
  const struct {
    PlaySpeed from, slower, faster, halved, doubled;
  } steps[] = {
      {{1, 1}, {3, 4}, {5, 4}, {1, 2}, {2, 1}}, {{1, 4}, {1, 4}, {1, 2}, {1, 4}, {1, 2}},
      {{4, 1}, {3, 1}, {4, 1}, {2, 1}, {4, 1}}, {{3, 10}, {1, 4}, {1, 2}, {1, 4}, {3, 5}},
      {{3, 1}, {2, 1}, {4, 1}, {3, 2}, {4, 1}}, {{3, 4}, {1, 2}, {1, 1}, {3, 8}, {3, 2}},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.from.text());
    EXPECT_EQ(s.from.slower(), s.slower);
    EXPECT_EQ(s.from.faster(), s.faster);
    EXPECT_EQ(s.from.halved(), s.halved);
    EXPECT_EQ(s.from.doubled(), s.doubled);
  }
  EXPECT_EQ(PlaySpeed(1, 2).text(), "0.5");
  EXPECT_EQ(PlaySpeed(5, 4).text(), "1.25");
  EXPECT_EQ(PlaySpeed(1, 2).played(1000), 2000);
  EXPECT_EQ(PlaySpeed(3, 1).played(1000), 333);
}

TEST(Screenshot, IsNamedForTheMomentThatRecordsTheSameFrame) {
  const struct {
    std::int64_t frame;
    const char* name;
  } cases[] = {
      {0, "kelmori-0.000"},
      {1, "kelmori-0.017"},  // 16.67 ms, rounded up: --at 0.017 is still
                             // frame 1
      {2841, "kelmori-47.350"},
      {2839, "kelmori-47.317"},
      {3601, "kelmori-60.017"},
  };
  for (const auto& c : cases) {
    // Anywhere within the frame's slot.
    for (const std::int64_t within : {std::int64_t{0}, std::int64_t{19885}}) {
      EXPECT_EQ(screenshot_name(frame_start(c.frame) + within, 60), c.name) << c.frame;
    }
    // What --at makes of the name is the same frame.
    const double seconds = std::stod(std::string(c.name).substr(8));
    EXPECT_EQ(std::llround(seconds * kTimerHz) * 60 / kTimerHz, c.frame) << c.name;
  }
}

// Frame step from a moment: a table of moments (each part's first frame and the frame before
// it, the run's first and last frames, mid-part), reached by a seek that plays on (as --from
// does) or by one that holds (as a drag does); `.` and `,` then give the recorder's frames,
// forward and back, across a part's start.
TEST(FrameStep, GivesTheRecordersFramesForwardAndBack) {
  const Recording& whole = recording();
  const DemoTimeline survey = ready_survey(kNoon).get();
  const std::int64_t last = static_cast<std::int64_t>(whole.frames.size()) - 1;
  struct Case {
    std::int64_t frame;
    std::vector<char> keys;
  };
  std::vector<Case> cases = {
      {0, {'.', ',', ',', '.', '.'}},
      {600, {'.', ',', ','}},
      {last, {',', '.', '.'}},
  };
  for (int part = 1; part < kParts; ++part) {
    const std::int64_t first = survey.part_starts[part] * 60 / kTimerHz;
    cases.push_back({first - 1, {'.', '.', ',', ',', ','}});
  }
  for (const bool drag : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << "frame " << c.frame << (drag ? " dragged" : ""));
      SteppedSession stepped(noon(drag ? 0 : frame_start(c.frame)));
      RealTimeSession& session = stepped.session;
      std::int64_t expected = c.frame;
      std::size_t next = 0;
      std::uint64_t arrived = 0;
      bool started = false;
      bool pending = false;  // a key sent the demo to another frame
      const auto check = [&] {
        session.update(stepped.time.now());
        const std::int64_t frame = session.view().picture_moment * 60 / kTimerHz;
        EXPECT_EQ(frame, expected) << "after key " << next;
        EXPECT_TRUE(pixels_of(session.view().picture) == whole.frames.at(expected))
            << "after key " << next;
      };
      stepped.run([&] {
        TimelineMachine& timeline = session.timeline();
        if (!started) {
          started = true;
          if (drag) {
            arrived = timeline.arrivals();
            session.seek_to(frame_start(c.frame), TimelineMachine::Arrival::Hold);
            pending = true;
            return;
          }
        }
        if (pending) {
          if (timeline.arrivals() == arrived || !timeline.pause_begun()) return;
          pending = false;
          check();
        } else if (next > 0) {
          check();  // the key before went nowhere: the frame stays
        }
        if (next == c.keys.size()) return session.close();
        session.update(stepped.time.now());
        const char key = c.keys[next++];
        const std::int64_t to = std::clamp<std::int64_t>(expected + (key == '.' ? 1 : -1), 0, last);
        arrived = timeline.arrivals();
        press(session, typed(key));
        pending = to != expected;
        expected = to;
      });
      EXPECT_EQ(next, c.keys.size());
    }
  }
}

// At speed X the demo draws the recorder's frames in order, each 1/(60 X) s of the wall clock
// apart, and the tune's samples are the recorder's at that speed: its changes at the speed-1
// moments divided by X, the same frequencies. The run lasts its length divided by X.
TEST(Speed, PlaysTheRecordersFramesAndItsTuneXTimesAsFast) {
  const Recording& whole = recording();
  const std::int64_t first = 50 * 60;  // the cube's frames, then the closing screen and its tune
  for (const PlaySpeed speed :
       {PlaySpeed{1, 4}, PlaySpeed{1, 2}, PlaySpeed{2, 1}, PlaySpeed{4, 1}}) {
    SCOPED_TRACE(speed.text());
    SteppedSession stepped(noon(frame_start(first), speed));
    std::int64_t next = first;  // the frame the next page copy draws
    std::int64_t copies = 0;
    std::optional<std::chrono::steady_clock::time_point> first_copy;
    bool in_order = true;
    stepped.time.on_page_copy = [&](std::int64_t counts) {
      const auto now = stepped.time.now();
      if (!first_copy) first_copy = now;
      // The frames the demo draws are those of its grid, one after another (where it waits,
      // its picture stands through the slots meanwhile, as in the recording).
      const std::int64_t index = counts * 60 / kTimerHz;
      if (in_order && index < next) {
        ADD_FAILURE() << "frame " << index << " drawn again, after " << next - 1;
        in_order = false;
      }
      next = index + 1;
      ++copies;
      // Each at its slot of the wall clock: index / (60 X) s after the first.
      const auto due = *first_copy + std::chrono::nanoseconds(speed.played(
                                         (index - first) * std::int64_t{1'000'000'000} / 60));
      EXPECT_LT(std::chrono::abs(now - due), 2ms) << index;
      const FrameView view = stepped.session.machine().newest_frame();
      if (in_order && pixels_of(view) != whole.frames.at(static_cast<std::size_t>(index))) {
        ADD_FAILURE() << "frame " << index << " differs";
        in_order = false;
      }
    };
    const auto start = stepped.time.now();
    EXPECT_EQ(stepped.session.run_program(), 0);
    EXPECT_GT(copies, 300);
    // The run's length divided by X, to a system tick (on which the end's waits end).
    const double took = std::chrono::duration<double>(stepped.time.now() - start).count();
    EXPECT_NEAR(took, seconds(speed.played(whole.length - frame_start(first))),
                seconds(speed.played(kCountsPerSystemTick)) + 0.02);

    // The tune's notes: each starts and lasts 1/X as long as the recorder's at speed 1 (to a
    // music tick, on which real time starts a note), at the same frequency.
    const std::vector<std::int16_t> recorded =
        render_tone_changes(whole.tones, whole.length, ToneSettings{});
    const std::vector<std::int16_t>& heard = stepped.time.since_resume();
    const auto notes = [](std::span<const std::int16_t> samples) {
      return sound_runs(samples, 2000, 40);
    };
    const std::vector<SoundRun> speed_1 = notes(recorded);
    const std::vector<SoundRun> at_speed = notes(heard);
    ASSERT_GE(speed_1.size(), 20u);
    ASSERT_EQ(at_speed.size(), speed_1.size());
    // To a music tick, and the notes' edges (a band-limited step, the speaker's tail) last
    // as long at every speed.
    const double tick = 2048.0 / kTimerHz * 48000 / speed.value() + 20;
    for (std::size_t i = 0; i < speed_1.size(); ++i) {
      SCOPED_TRACE(i);
      const auto start = [](const std::vector<SoundRun>& runs, std::size_t n) {
        return static_cast<double>(runs[n].first - runs[0].first);
      };
      EXPECT_NEAR(start(at_speed, i), start(speed_1, i) / speed.value(), 2 * tick + 2);
      const auto length = [](const SoundRun& run) {
        return static_cast<double>(run.last - run.first);
      };
      EXPECT_NEAR(length(at_speed[i]), length(speed_1[i]) / speed.value(), 2 * tick + 2);
      const auto middle = [](std::span<const std::int16_t> samples, const SoundRun& run) {
        const std::int64_t quarter = (run.last - run.first) / 4;
        return samples.subspan(static_cast<std::size_t>(run.first + quarter),
                               static_cast<std::size_t>(2 * quarter));
      };
      const double f1 = measured_frequency(middle(recorded, speed_1[i]), 48000);
      EXPECT_NEAR(measured_frequency(middle(heard, at_speed[i]), 48000), f1, f1 * 0.005);
    }
  }
}

// --loop: the program starts again at its end, on and on, its time of day going on as the
// machine's clock would; each loop's frames are the recorder's at that loop's time of day, so
// nothing of one loop is left in the next.
TEST(Loop, EachLoopIsTheRecordersRunAtItsTimeOfDay) {
  SessionSettings settings = noon(0, PlaySpeed{2, 1});
  settings.loop = true;
  SteppedSession stepped(settings);
  RealTimeSession& session = stepped.session;
  constexpr std::uint64_t kLoops = 20;
  std::vector<std::int64_t> time_of_day;
  std::vector<std::vector<Frame>> frames;
  stepped.time.on_page_copy = [&](std::int64_t counts) {
    const std::uint64_t loop = session.timeline().loops();
    if (loop >= kLoops) return session.close();
    if (loop == frames.size()) {
      frames.emplace_back();
      time_of_day.push_back(session.timeline().start_time_of_day());
    }
    const std::size_t index = static_cast<std::size_t>(counts * 60 / kTimerHz);
    frames[loop].resize(index + 1);
    frames[loop][index] = pixels_of(session.machine().newest_frame());
  };
  session.run_program();
  ASSERT_EQ(frames.size(), kLoops);
  for (std::size_t loop = 0; loop < kLoops; ++loop) {
    SCOPED_TRACE(loop);
    if (loop > 0) {
      // Each loop's day goes on from where the one before ended.
      const std::int64_t ticks = recording(time_of_day[loop - 1]).length / kCountsPerSystemTick;
      EXPECT_NEAR(static_cast<double>(time_of_day[loop]),
                  static_cast<double>((time_of_day[loop - 1] + ticks) % kSystemTicksPerDay), 1);
    }
    const Recording& recorded = recording(time_of_day[loop]);
    std::size_t drawn = 0;
    for (std::size_t index = 0; index < frames[loop].size(); ++index) {
      if (frames[loop][index] == 0) continue;
      ++drawn;
      ASSERT_EQ(frames[loop][index], recorded.frames.at(index)) << "frame " << index;
    }
    EXPECT_GT(drawn, 3000u);
  }
  EXPECT_NE(time_of_day[0], time_of_day[1]);
}

// The A-B loop, as mpv has it: the first press marks A, the second B, and from then on the
// demo goes back to A whenever it reaches B, the tune with it; the third press clears it.
TEST(AbLoop, GoesBackToAAtEachBAndTheThirdPressClearsIt) {
  const DemoTimeline survey = ready_survey(kNoon).get();
  const struct {
    double a, b;
  } cases[] = {
      {10.0, 12.5},                                                                  // in the title
      {seconds(survey.part_starts[2]) - 1.0, seconds(survey.part_starts[2]) + 1.0},  // across
      {57.5, 59.0},                                                                  // in the tune
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.a);
    SteppedSession stepped(noon(counts(c.a)));
    RealTimeSession& session = stepped.session;
    int presses = 0;
    int loops_seen = 0;
    std::int64_t last = 0;
    std::int64_t a_at = 0;
    std::vector<std::vector<std::int16_t>> passes;  // the sound of each pass from A to B
    stepped.run([&] {
      const std::int64_t before = session.position();
      // This update goes back to A: what was heard since the last time is a whole pass.
      if (presses == 2 && before >= counts(c.b)) passes.push_back(stepped.time.since_resume());
      session.update(stepped.time.now());
      const std::int64_t now = session.position();
      if (presses == 0) {
        a_at = now;
        press(session, typed('l'));  // A, at once
        ++presses;
      } else if (presses == 1 && now >= counts(c.b)) {
        press(session, typed('l'));  // B
        ++presses;
        EXPECT_EQ(session.controls().loop_a, a_at);
      } else if (presses == 2) {
        if (now < last - kTimerHz / 2) {
          ++loops_seen;
          // Back at A: a seek to the frame whose slot holds it, a frame or so played since.
          EXPECT_GE(now, a_at - kTimerHz / 60);
          EXPECT_LE(now, a_at + kTimerHz / 30);
        }
        if (loops_seen == 3) {
          press(session, typed('l'));  // cleared: the demo plays on past B
          ++presses;
        }
      } else if (presses == 3 && now > counts(c.b) + kTimerHz) {
        EXPECT_FALSE(session.controls().loop_a);
        session.close();
      }
      if (presses == 2) {
        EXPECT_LT(now, counts(c.b) + kTimerHz / 10) << "B is never passed";
      }
      last = now;
    });
    // Every pass sounds the same from A, mid-note if need be: the tune goes back with it.
    ASSERT_EQ(passes.size(), 2u);
    const std::size_t common = std::min(passes[0].size(), passes[1].size());
    EXPECT_GT(common, 48000u);
    EXPECT_TRUE(std::equal(passes[0].begin(), passes[0].begin() + static_cast<long>(common),
                           passes[1].begin()));
    if (c.a > 57) {
      EXPECT_GT(peak(passes[0]), 4000) << "the tune is heard";
    }
    EXPECT_EQ(loops_seen, 3);
    EXPECT_EQ(presses, 3);
  }
}

// The volume keys and mute: the tune's level changes from the next sample, gliding there over
// a few milliseconds with no jump, and at the tone's own level the samples are the tone's.
TEST(Volume, StepsAndMuteGlideToTheirLevelAndBack) {
  const auto play = [](std::vector<std::pair<double, std::vector<char>>> keys) {
    SteppedSession stepped(noon(counts(57.5)));
    std::size_t next = 0;
    std::vector<std::size_t> pressed_at;
    stepped.run([&] {
      const double now = seconds(stepped.session.position());
      if (now >= 60.0) return stepped.session.close();
      if (next < keys.size() && now >= keys[next].first) {
        pressed_at.push_back(stepped.time.since_resume().size());
        for (const char key : keys[next].second) press(stepped.session, typed(key));
        ++next;
      }
    });
    return std::make_pair(stepped.time.since_resume(), pressed_at);
  };
  const std::vector<std::int16_t> plain = play({}).first;
  const auto keyed = play(
      {{58.0, {'9', '9', '9', '9'}}, {58.5, {'m'}}, {59.0, {'m'}}, {59.5, {'0', '0', '0', '0'}}});
  const std::vector<std::int16_t>& heard = keyed.first;
  const std::vector<std::size_t>& at = keyed.second;
  ASSERT_EQ(at.size(), 4u);
  ASSERT_GE(plain.size(), at[3] + 9600);
  const auto equal = [&](std::size_t from, std::size_t to, double level) {
    for (std::size_t i = from; i < to; ++i) {
      if (heard[i] != static_cast<std::int16_t>(std::nearbyint(plain[i] * level))) return false;
    }
    return true;
  };
  constexpr std::size_t kGlide = 480;  // 10 ms: the longest glide, from full level to none
  EXPECT_TRUE(equal(0, at[0], 1.0)) << "the tone's own samples before any key";
  EXPECT_TRUE(equal(at[0] + kGlide, at[1], 0.6)) << "volume 60";
  EXPECT_TRUE(equal(at[1] + kGlide, at[2], 0.0)) << "muted";
  EXPECT_TRUE(equal(at[2] + kGlide, at[3], 0.6)) << "unmuted: volume 60 again";
  EXPECT_TRUE(equal(at[3] + kGlide, heard.size(), 1.0)) << "back to the tone's own samples";
  // No click: in each glide the level steps by no more than 1/480 a sample.
  for (const std::size_t from : at) {
    double last = -1;
    for (std::size_t i = from; i < from + kGlide; ++i) {
      if (std::abs(plain[i]) < 2000) continue;
      const double level = static_cast<double>(heard[i]) / plain[i];
      if (last >= 0) {
        EXPECT_LT(std::abs(level - last), 0.01) << "sample " << i;
      }
      last = level;
    }
  }
}

// None of the player's keys is a key for the demo: its keyboard buffer stays empty, where a
// letter goes in.
TEST(PlayerKeys, NeverReachTheDemo) {
  for (const KeyHost host : kKeyHosts) {
    SteppedSession stepped(noon(counts(30)));
    bool pressed = false;
    stepped.run([&] {
      if (pressed) return;
      pressed = true;
      RealTimeSession& session = stepped.session;
      for (const char key :
           {'.', ',', '[', ']', '{', '}', 's', 'S', 'L', 'l', '9', '0', 'm', 'M'}) {
        press(session, typed(key), host);
      }
      press(session, {.name = HostKey::Name::Backspace}, host);
      EXPECT_EQ(session.machine().read_key(), std::nullopt);
      press(session, typed('a'), host);
      EXPECT_EQ(session.machine().read_key(), 'a');
      session.close();
    });
    EXPECT_TRUE(pressed);
  }
}

}  // namespace
}  // namespace kelmori::testing

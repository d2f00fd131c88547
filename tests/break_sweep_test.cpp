// SPDX-License-Identifier: MIT
// The break key at 200 moments of the whole demo, and run-time errors at several moments of
// small programs: every run shows its message and the prompt on the page on view, waits for
// the key, ends with its exit code and leaves the tone silent. (Leaks: the sanitizer build
// runs these tests too.)
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "demo/scenes.h"
#include "demo_run.h"
#include "runtime/program_end.h"
#include "runtime/screen_mode.h"
#include "screen_text.h"

namespace kelmori {
namespace {

using testing::counts;
using testing::seconds;

// Every statement takes this long, so that a frame's statements happen at different moments
// of its slot and the key can fall between any two of them. 64 timer counts keep the busiest
// frame well inside one slot at 60 frames a second.
constexpr std::int64_t kStatementCost = 64;
constexpr std::int64_t kAnswerDelay = kTimerHz * 3 / 10;  // the prompt is answered 0.3 s later

VirtualMachine::Settings sweep_settings() {
  VirtualMachine::Settings settings = testing::test_settings();
  settings.statement_cost = kStatementCost;
  return settings;
}

// A picture on view and when it was put there.
struct Shown {
  std::int64_t at;
  int mode;
  FrameView view;  // pixels in `pixels`, for the last pictures only
  std::vector<std::uint8_t> pixels;

  std::vector<std::string> text() const {
    FrameView kept = view;
    kept.pixels = pixels.data();
    return testing::screen_text(kept);
  }
};

// A virtual machine that logs what the tests need to know of a run: every wait, every page
// copy, the pictures put on view outside page copies, and the music player.
class SweepMachine : public VirtualMachine {
 public:
  struct Wait {
    std::int64_t from, to;
    WakeOn wake;
  };
  struct Copy {
    std::int64_t at, done;  // when the page copy was called, and when its slot ended
    int mode;
  };

  using VirtualMachine::VirtualMachine;

  void attach_music(MusicPlayer& player) override {
    m_player = &player;
    VirtualMachine::attach_music(player);
  }
  Woken wait(const std::function<bool()>& done, WakeOn wake) override {
    const std::int64_t from = now();
    const Woken woken = VirtualMachine::wait(done, wake);
    waits.push_back({from, now(), wake});
    return woken;
  }
  void show(const FrameView& view, bool page_copy) override {
    const std::int64_t at = now();
    VirtualMachine::show(view, page_copy);
    if (page_copy) {
      copies.push_back({at, now(), view.mode});
    } else {
      selects.push_back({at, view.mode, {}, {}});
      // The last two pictures in full: the prompt and the blank text screen after it.
      const std::size_t size = static_cast<std::size_t>(view.width) * view.height;
      last_views.push_back({at, view.mode, view, {view.pixels, view.pixels + size}});
      if (last_views.size() > 2) last_views.erase(last_views.begin());
    }
  }

  const MusicPlayer& player() const { return *m_player; }

  std::vector<Wait> waits;
  std::vector<Copy> copies;
  std::vector<Shown> selects;  // without text
  std::vector<Shown> last_views;

 private:
  MusicPlayer* m_player = nullptr;
};

// A moment to press the key at, with what it is for the failure message.
struct Moment {
  std::int64_t at;
  std::string what;
};

// The moments of the sweep, taken from a run without keys: the first and last frame of every
// scene (its first statement, the middle of its statements, its page copy), the pauses and
// play calls (start, middle, just before the end), the gap between the two play calls, and
// evenly spread moments over the rest of the run, 200 in all.
std::vector<Moment> sweep_moments() {
  SweepMachine machine(sweep_settings());
  Runtime runtime(machine);
  EXPECT_EQ(runtime.run(title_sequence), 0);
  std::vector<Moment> moments;

  // Scene starts: the title's mode selection and each scene's own, then the closing screen's.
  std::vector<std::int64_t> starts;
  bool closing = false;  // the closing screen shows mode 12 more than once
  for (const Shown& shown : machine.selects) {
    if (shown.mode == 7 || (shown.mode == 12 && !closing)) starts.push_back(shown.at);
    closing = closing || shown.mode == 12;
  }
  const char* names[] = {"title", "blob", "star", "cube", "closing"};
  EXPECT_EQ(starts.size(), 5u);
  for (std::size_t scene = 0; scene + 1 < starts.size() && scene < 4; ++scene) {
    std::vector<SweepMachine::Copy> frames;
    for (const SweepMachine::Copy& copy : machine.copies) {
      if (copy.at > starts[scene] && copy.at < starts[scene + 1]) frames.push_back(copy);
    }
    EXPECT_GE(frames.size(), 2u) << names[scene];
    if (frames.size() < 2) continue;
    // The first frame is drawn from the scene's start; the last from the slot before it.
    const std::pair<std::int64_t, std::int64_t> drawn[] = {
        {starts[scene], frames.front().at}, {frames[frames.size() - 2].done, frames.back().at}};
    const char* which[] = {"first", "last"};
    for (int i = 0; i < 2; ++i) {
      const auto [from, to] = drawn[i];
      const std::string frame = std::string(names[scene]) + " " + which[i] + " frame";
      moments.push_back({from + 1, frame + ", first statement"});
      moments.push_back({(from + to) / 2, frame + ", middle"});
      moments.push_back({to, frame + ", page copy"});
    }
  }

  // Pauses wait for their time or a key; a play call waits for the music, once for every
  // time the queue is full and once at its end, each wait beginning where the last ended.
  std::vector<std::pair<std::int64_t, std::int64_t>> pauses, plays;
  for (const SweepMachine::Wait& wait : machine.waits) {
    if (wait.wake == WakeOn::DoneOrKey) pauses.emplace_back(wait.from, wait.to);
    if (wait.wake != WakeOn::Done) continue;
    if (!plays.empty() && plays.back().second == wait.from) {
      plays.back().second = wait.to;
    } else {
      plays.emplace_back(wait.from, wait.to);
    }
  }
  EXPECT_EQ(pauses.size(), 2u);
  EXPECT_EQ(plays.size(), 2u);
  if (pauses.size() != 2 || plays.size() != 2) return moments;
  const std::pair<std::string, std::pair<std::int64_t, std::int64_t>> waits[] = {
      {"first pause", pauses[0]},
      {"first play call", plays[0]},
      {"second play call", plays[1]},
      {"final pause", pauses[1]}};
  for (const auto& [what, wait] : waits) {
    const auto [from, to] = wait;
    moments.push_back({from + 1, what + ", start"});
    moments.push_back({(from + to) / 2, what + ", middle"});
    moments.push_back({to - 1, what + ", just before its end"});
  }
  moments.push_back({plays[0].second + 1, "between the two play calls"});

  // The rest evenly over the whole run, up to the last moment of the final pause.
  const std::int64_t end = machine.waits.back().to - 1;
  const std::size_t fixed = moments.size();
  const std::size_t spread = 200 - fixed;
  for (std::size_t i = 0; i < spread; ++i) {
    const std::int64_t at = static_cast<std::int64_t>((i + 1) * end / spread);
    moments.push_back(
        {at, "spread moment " + std::to_string(i) + " at " + std::to_string(seconds(at)) + " s"});
  }
  return moments;
}

// What a run ending in a prompt must show: the message and the prompt on the page on view,
// the key awaited, the start-up text mode restored, the tone silent.
void expect_prompt_then_silent_end(const SweepMachine& machine, const std::string& message,
                                   std::int64_t answered_at, const std::string& what) {
  SCOPED_TRACE(what);
  ASSERT_EQ(machine.last_views.size(), 2u);
  const std::vector<std::string> prompt = machine.last_views.front().text();
  const Shown& end = machine.last_views.back();
  // Each on a line of its own from column 1; the rest of those rows keeps the picture.
  const auto starts_with = [](const std::string& text) {
    return [=](const std::string& row) { return row.rfind(text, 0) == 0; };
  };
  const auto line = std::find_if(prompt.begin(), prompt.end(), starts_with(message));
  ASSERT_NE(line, prompt.end()) << "no '" << message << "' on view";
  ASSERT_NE(line + 1, prompt.end());
  EXPECT_PRED1(starts_with("Hit any key to return to system"), *(line + 1));
  // Waited for the key, then the start-up text mode, blank.
  EXPECT_EQ(end.at, answered_at);
  EXPECT_EQ(end.mode, kTextMode);
  EXPECT_TRUE(std::all_of(end.pixels.begin(), end.pixels.end(),
                          [](std::uint8_t pixel) { return pixel == 0; }));
  // No tone: the player stopped and the tone output ended silent.
  EXPECT_FALSE(machine.player().playing());
  EXPECT_EQ(machine.player().divisor(), 0);
  if (!machine.tone_changes().empty()) {
    EXPECT_EQ(machine.tone_changes().back().divisor, 0);
    EXPECT_LE(machine.tone_changes().back().at, answered_at);
  }
}

// The sweep in four shards, so that the test runner can spread it over several cores.
class BreakSweep : public ::testing::TestWithParam<int> {};

TEST_P(BreakSweep, EveryMomentShowsBreakWaitsForTheKeyEndsWithZeroAndSilent) {
  static const std::vector<Moment> moments = sweep_moments();
  ASSERT_EQ(moments.size(), 200u);
  for (std::size_t i = GetParam(); i < moments.size(); i += 4) {
    const Moment& moment = moments[i];
    VirtualMachine::Settings settings = sweep_settings();
    const std::int64_t answer = moment.at + kAnswerDelay;
    settings.keys = {{moment.at, ScriptedKey::Kind::Break},
                     {answer, ScriptedKey::Kind::Character, 'x'}};
    SweepMachine machine(settings);
    Runtime runtime(machine);
    EXPECT_EQ(runtime.run(title_sequence), 0) << moment.what;
    expect_prompt_then_silent_end(machine, "*Break*", answer, moment.what);
    // The break acts at the next statement, or at the end of the frame slot it fell into.
    const std::int64_t slot = kTimerHz / 60 + 1;
    EXPECT_LE(machine.last_views.front().at - moment.at, slot + 2 * kStatementCost) << moment.what;
  }
}

INSTANTIATE_TEST_SUITE_P(Shards, BreakSweep, ::testing::Range(0, 4),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return "every_fourth_moment_from_" + std::to_string(info.param);
                         });

// Run-time errors at different moments, among them while a phrase is still sounding and
// while a pause waits: message and prompt on view, exit code 1, the tone silent.
TEST(RunTimeErrorSweep, EveryErrorShowsItsMessageWaitsForTheKeyEndsWithOneAndSilent) {
  const auto frames_then = [](int frames, const std::function<void(Runtime&)>& fault) {
    return [=](Runtime& rt) {
      rt.select_screen_mode(7, 0, 1, 0);
      for (int i = 0; i < frames; ++i) {
        rt.filled_box(0, 0, 320, 200, i % 16);
        rt.page_copy(1, 0);
      }
      fault(rt);
    };
  };
  const auto missing_page = [](Runtime& rt) { rt.select_screen_mode(7, 0, 8, 0); };
  const auto missing_mode = [](Runtime& rt) { rt.select_screen_mode(9); };
  const auto overflow = [](Runtime& rt) { rt.line(0, 0, 40000, 0); };
  const auto bad_string = [](Runtime& rt) { rt.play("T200 L8 C D E Z"); };
  const auto phrase_then = [](const std::function<void(Runtime&)>& fault) {
    return [=](Runtime& rt) {
      rt.select_screen_mode(12);
      rt.print_line("a phrase, then a fault while its last note sounds");
      rt.play("T200 l8 o3 g f e g o4 c e");
      fault(rt);
    };
  };
  struct Case {
    std::string what;
    std::function<void(Runtime&)> program;
    std::string message;
  };
  const Case cases[] = {
      {"missing page at once", frames_then(0, missing_page), "Illegal function call"},
      {"missing page after 1 frame", frames_then(1, missing_page), "Illegal function call"},
      {"missing page after 300 frames", frames_then(300, missing_page), "Illegal function call"},
      {"missing mode after 17 frames", frames_then(17, missing_mode), "Illegal function call"},
      {"overflow after 40 frames", frames_then(40, overflow), "Overflow"},
      {"bad string after frames", frames_then(5, bad_string), "Illegal function call"},
      {"bad string while a phrase sounds", phrase_then(bad_string), "Illegal function call"},
      {"missing page while a phrase sounds", phrase_then(missing_page), "Illegal function call"},
      {"overflow while a phrase sounds", phrase_then(overflow), "Overflow"},
      {"bad string after a pause",
       [](Runtime& rt) {
         rt.select_screen_mode(12);
         rt.pause(1);
         rt.play("C O9 C");
       },
       "Illegal function call"},
  };
  for (const Case& c : cases) {
    // With nobody to press a key, the prompt is answered a second after it is shown.
    SweepMachine machine(sweep_settings());
    Runtime runtime(machine);
    EXPECT_EQ(runtime.run(c.program), 1) << c.what;
    ASSERT_FALSE(machine.last_views.empty()) << c.what;
    expect_prompt_then_silent_end(machine, c.message, machine.last_views.front().at + kTimerHz,
                                  c.what);
  }
}

// The break key pressed while the error prompt waits answers it: the error's code stays.
TEST(RunTimeErrorSweep, TheBreakKeyAnswersTheErrorPromptAndTheCodeStaysOne) {
  VirtualMachine::Settings settings = sweep_settings();
  settings.keys = {{counts(1.0), ScriptedKey::Kind::Break}};
  SweepMachine machine(settings);
  Runtime runtime(machine);
  EXPECT_EQ(runtime.run([](Runtime& rt) {
    rt.select_screen_mode(12);
    rt.play("T200 l8 o3 g f e g o4 c e");
    rt.play("X");
  }),
            1);
  // The key's statement cost is charged when the prompt takes the break request.
  expect_prompt_then_silent_end(machine, "Illegal function call", counts(1.0) + kStatementCost,
                                "break answers");
}

// A host that goes away (the window closed) while the error's prompt waits for its key.
class ClosingMachine : public VirtualMachine {
 public:
  using VirtualMachine::VirtualMachine;
  Woken wait(const std::function<bool()>& done, WakeOn wake) override {
    if (wake == WakeOn::Key) throw ProgramEnd(ProgramEnd::Reason::HostClosed, 0);
    return VirtualMachine::wait(done, wake);
  }
};

// The error decides the exit code, also when the host goes away during its prompt; a break's
// prompt closed the same way ends with 0.
TEST(RunTimeErrorSweep, AHostClosedDuringThePromptKeepsTheCode) {
  const std::pair<std::function<void(Runtime&)>, int> cases[] = {
      {[](Runtime& rt) { rt.select_screen_mode(7, 0, 8, 0); }, 1},
      {[](Runtime& rt) {
         rt.select_screen_mode(12);
         rt.play("T200 l8 o3 g f e g o4 c e");
         rt.play("X");
       },
       1},
      {[](Runtime& rt) {
         rt.select_screen_mode(12);
         rt.pause(5);
       },
       0},
  };
  for (const auto& [program, code] : cases) {
    VirtualMachine::Settings settings = sweep_settings();
    settings.keys = {{counts(1), ScriptedKey::Kind::Break}};
    ClosingMachine machine(settings);
    Runtime runtime(machine);
    EXPECT_EQ(runtime.run(program), code);
  }
}

}  // namespace
}  // namespace kelmori

#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

#include "host/session/key_action.h"
#include "host/timeline/demo_timeline.h"
#include "host/timeline/timeline_machine.h"
#include "host/timeline/tone_marks.h"
#include "host/web/page_clock.h"
#include "host/web/page_settings.h"
#include "host/web/web_machine.h"
#include "host/web/web_presenter.h"
#include "host/web/web_sound.h"

namespace kelmori {

// The page's host: the start screen's gesture starts the demo, the animation frames show its
// pictures and make its sound, the keys and the tab's visibility reach its machine, the seek
// keys its timeline; when the program ends the page offers to play again. One lives for the
// page's whole life.
class WebPage {
 public:
  enum class State { Waiting, Running, Ended };

  explicit WebPage(PageSettings settings);
  // Runs the demo on every start the page asks for; never returns.
  [[noreturn]] void run();

  // The page's side.
  void start();
  // After the end: a seek key starts from where it goes from the end, any other key from the
  // start.
  void start_at_key(std::string_view key);
  void key(const KeyAction& action);
  void set_hidden(bool hidden);
  void animation_frame();

  // What a test may look at, and hold.
  State state() const { return m_state; }
  int exit_code() const { return m_exit_code; }
  PageClock& clock() { return m_clock; }
  WebMachine* machine() { return m_machine ? &*m_machine : nullptr; }
  std::uint64_t frames_shown() const { return m_frames_shown; }
  const WebPresenter& presenter() const { return m_presenter; }

 private:
  void wait_for_start();
  // The start screen goes and the sound opens.
  void start_playing();
  // `ahead`: the run goes to its moment now and waits there for the start.
  int play_once(bool ahead);
  void seek(SeekKey key);

  PageSettings m_settings;
  PageClock m_clock;
  State m_state = State::Waiting;
  bool m_start_requested = false;
  int m_exit_code = 0;
  // Every run starts at the time of day the page loaded at, the survey's, so that where the
  // parts begin and how long a run lasts hold for each.
  std::int64_t m_start_time_of_day;
  // Where the parts begin and how long a run lasts, found on virtual time as the page loads.
  DemoTimeline m_demo;
  ToneMarks m_tone_marks;
  std::optional<WebMachine> m_machine;
  std::optional<TimelineMachine> m_timeline;
  double m_position_until_ms = -1;           // the position line shows until then, after a seek
  std::optional<std::int64_t> m_start_from;  // the next start's moment, when not the address's
  std::optional<WebSound> m_sound;
  WebPresenter m_presenter;
  std::uint64_t m_frames_shown = 0;
};

}  // namespace kelmori

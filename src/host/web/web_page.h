// SPDX-License-Identifier: MIT
#pragma once
#include <cstdint>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "host/session/real_time_session.h"
#include "host/timeline/demo_timeline.h"
#include "host/timeline/play_speed.h"
#include "host/timeline/tone_marks.h"
#include "host/web/page_clock.h"
#include "host/web/page_settings.h"
#include "host/web/page_sleep.h"
#include "host/web/web_presenter.h"
#include "host/web/web_sound.h"

namespace kelmori {

// The page's host: the start screen's gesture starts the demo, the animation frames show its
// pictures and make its sound, the keys and the tab's visibility reach its session; when the
// program ends the page offers to play again. One lives for the page's whole life.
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
  // A key of the page; false when the browser should have it as well (its shortcuts).
  bool key(const HostKey& key);
  // A key the page's script makes (a tap, a long press).
  void act(const KeyAction& action);
  void set_hidden(bool hidden);
  // The `c` key and the page's look button: the next look the page shows.
  void next_look();
  // The page's speed control: the next speed up the ladder, from the fastest back to the
  // slowest. While no run plays, the speed the next one starts at.
  void next_speed();
  // The page's timeline bar: the demo goes to `counts`, paused there or not as `arrival` says;
  // nothing while no run plays.
  void seek_to(std::int64_t counts, TimelineMachine::Arrival arrival);
  // Where the demo stands, in timer counts (the moment a seek under way goes to); -1 while no
  // run plays.
  std::int64_t position();
  // Whether the demo is paused, or will be once the seek under way arrives.
  bool paused();
  // Where the parts begin, in timer counts; a part the run does not reach begins at its end.
  const DemoTimeline& demo() const { return m_demo; }
  void animation_frame();

  // What a test may look at, and hold.
  State state() const { return m_state; }
  int exit_code() const { return m_exit_code; }
  PageClock& clock() { return m_clock; }
  PageSleep& sleep() { return m_sleep; }
  RealTimeMachine* machine() { return m_session ? &m_session->machine() : nullptr; }
  std::uint64_t frames_shown() const { return m_frames_shown; }
  // The keys and actions that reached the demo's session.
  std::uint64_t demo_keys() const { return m_demo_keys; }
  // How long a run lasts, in timer counts: every run starts at the time of day the page
  // loaded at, so each lasts this long.
  std::int64_t run_length() const { return m_demo.length; }
  const WebPresenter& presenter() const { return m_presenter; }

 private:
  void wait_for_start();
  // The start screen goes and the sound opens.
  void start_playing();
  // `ahead`: the run goes to its moment now and waits there for the start.
  int play_once(bool ahead);
  // Tells the page what is on view when it changed: the part, the pause, the message.
  void report_view();
  // Tells the page the speed when it changed.
  void report_speed();
  // The screenshot key's picture, downloaded by the browser.
  std::string download(const std::string& name, const FrameView& picture);

  PageSettings m_settings;
  PageClock m_clock;
  PageSleep m_sleep{m_clock};
  State m_state = State::Waiting;
  bool m_start_requested = false;
  int m_exit_code = 0;
  // Every run starts at the time of day the page loaded at, the survey's, so that where the
  // parts begin and how long a run lasts hold for each.
  std::int64_t m_start_time_of_day;
  // Where the parts begin and how long a run lasts, found on virtual time as the page loads.
  DemoTimeline m_demo;
  std::shared_future<DemoTimeline> m_survey;
  ToneMarks m_tone_marks;
  std::map<std::string, int> m_shots;  // the screenshots downloaded of each moment
  std::pair<std::int64_t, std::int64_t> m_shown_loop{-1, -1};  // the bar's A-B marks
  // The speed the page's control shows: ?speed's, then the last the keys or the control set;
  // each run starts at it. One set while a run waits ahead for its start is set once it plays.
  PlaySpeed m_speed;
  bool m_speed_waits = false;
  std::optional<PlaySpeed> m_shown_speed;
  std::optional<RealTimeSession> m_session;
  std::optional<std::int64_t> m_start_from;  // the next start's moment, when not the address's
  std::optional<WebSound> m_sound;
  WebPresenter m_presenter;
  std::uint64_t m_frames_shown = 0;
  int m_covered_rows = 0;  // the picture's rows the controls covered at the last drawing
  std::uint64_t m_demo_keys = 0;
  // What the page was last told.
  const char* m_shown_part = nullptr;
  bool m_shown_paused = false;
  std::string m_shown_message;
};

}  // namespace kelmori

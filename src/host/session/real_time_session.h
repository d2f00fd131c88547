// SPDX-License-Identifier: MIT
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "host/session/host_key.h"
#include "host/session/key_action.h"
#include "host/session/key_table.h"
#include "host/session/real_time_machine.h"
#include "host/timeline/bar_overlay.h"
#include "host/timeline/demo_timeline.h"
#include "host/timeline/position_overlay.h"
#include "host/timeline/timeline_bar.h"
#include "host/timeline/timeline_machine.h"
#include "host/timeline/tone_marks.h"

namespace kelmori {

// What a real-time session plays and how.
struct SessionSettings {
  Pacing pacing{};
  int fps = 60;  // of the run on virtual time that seeks and --from make
  ToneSettings tone{};
  std::int64_t from = 0;  // the first run's moment, in timer counts
  std::int64_t start_time_of_day = 0;
  TickClock::SteadyNow steady_now = &TickClock::SteadyClock::now;
  // Where the parts begin and how long the run lasts, ready or being made.
  std::shared_future<DemoTimeline> survey{};
  // The tone's states at the tune's changes, made ahead; the timeline's own when null.
  ToneMarks* tone_marks = nullptr;
  PlaySpeed speed{};  // how fast the demo plays at first (--speed)
  int volume = 100;   // the tune's level at first (--volume), out of the tone's own
  bool loop = false;  // whether it starts again at its end (--loop)
  // Saves a screenshot, the native picture on view, under `name` ("kelmori-47.350"; the host
  // adds "-2" and on where the name is taken, and ".png") and returns what the position line
  // says of it ("saved kelmori-47.350.png"); throws std::runtime_error with the reason when it
  // cannot. None: the host takes no screenshots.
  std::function<std::string(const std::string& name, const FrameView& picture)> save_screenshot{};
};

// What a host shows: the demo's newest picture and what goes over it.
struct SessionView {
  FrameView picture;        // none (pixels null) before the program's first
  std::string position;     // after a seek, where the demo stands ("0:47 / 1:10  cube")
  std::int64_t moment = 0;  // where the demo stands, in timer counts, while `position` shows
  std::string status;       // what the player's controls add to it ("  ×0.5  paused")
  std::int64_t picture_moment = 0;  // the moment of the demo's time `picture` shows
  // The timeline bar, for a host that draws one; hidden (level 0) while it does not show.
  BarLook bar{.level = 0};
  std::string message;  // the program's message and its prompt, while it shows one
  bool new_picture = false;
};

// One run of the demo on real time, as every real-time host plays it: the machine on real
// time, the timeline that --from and the seek keys move, the one meaning of the keys, the
// position line and the end. A host supplies only how it shows a picture, where its keys come
// from and how often it looks (update()); the program runs on run_program()'s thread.
class RealTimeSession {
 public:
  RealTimeSession(const SessionSettings& settings, ProgramSleep& sleep);

  // Runs the demo until it ends and returns its exit code; each seek starts it again.
  int run_program();

  // From `host`: a key went down. The demo gets its part; what is the host's own (full
  // screen, quit, stopping as a job) comes back for it to do.
  KeyAction key(const HostKey& key, KeyHost host);
  // An action a host made itself (a page's button, a gesture).
  void act(const KeyAction& action);
  // From the host's timeline bar: the demo goes to `counts` of its time (kept within the run).
  // Seeks that come faster than they finish are coalesced: the newest moment wins. `arrival`
  // says whether the demo is paused there.
  void seek_to(std::int64_t counts,
               TimelineMachine::Arrival arrival = TimelineMachine::Arrival::Keep);

  // From the host's pointer, where it is on the timeline bar the host draws. A move shows the
  // bar; a press on it while it shows goes to the moment there and holds the demo, paused,
  // while the pointer drags it from moment to moment; the release goes to the last one and
  // plays on from there (or stays paused, if the demo was when the drag began).
  using TimePoint = std::chrono::steady_clock::time_point;
  void pointer_moved(const BarPoint& at, TimePoint now);
  void pointer_pressed(const BarPoint& at, TimePoint now);
  void pointer_released(const BarPoint& at, TimePoint now);
  // The pointer left the host's picture: no part is under it.
  void pointer_left();
  // The moment the demo stands at, or the one a seek under way goes to.
  std::int64_t position() { return m_timeline.position(); }
  // Whether a key asked the program to end at once.
  bool quit_asked() const { return m_quit; }

  // At the host's pace: takes the newest picture and what goes over it; true when anything in
  // `view()` changed since the last call.
  bool update(std::chrono::steady_clock::time_point now);
  const SessionView& view() const { return m_view; }
  // The view's picture with the position line over it, in the machine's own font (the
  // picture itself while there is none), drawn over a copy, never the demo's pages; above the
  // picture's bottom `bottom_inset` rows, where the host covers them.
  FrameView picture_with_position(int bottom_inset = 0);
  // The same with the timeline bar over it while it shows, in place of the position line.
  FrameView picture_with_bar();
  // The position as a text bar `columns` wide ("0:47 [=======|----] 1:10 cube"), while the
  // position line shows; empty otherwise.
  std::string position_bar(int columns) const;

  // The host closes: the program ends at its next call.
  void close() { m_machine.close(); }

  // The player's controls as they stand.
  struct Controls {
    PlaySpeed speed{};
    bool loop = false;
    std::optional<std::int64_t> loop_a{}, loop_b{};  // the A-B loop's marks, as they are set
    int volume = 100;                                // 0 to 100
    bool muted = false;
  };
  const Controls& controls() const { return m_controls; }
  // The demo plays at `speed` from the moment on view, as the speed keys set it (a page's
  // speed control).
  void set_speed(PlaySpeed speed);
  // What the controls add to the position line ("  ×0.5  paused  loop"). What the last
  // player's key said ("volume 60", "saved kelmori-47.350.png") takes the place of the part
  // and the controls while the line shows.
  std::string status(bool paused) const;

  const DemoTimeline& demo() { return m_survey.get(); }
  // Whether the survey is made, so that demo() does not wait.
  bool demo_ready() const;
  RealTimeMachine& machine() { return m_machine; }
  TimelineMachine& timeline() { return m_timeline; }

 private:
  void seek(SeekKey key);
  void player(PlayerKey key);
  void screenshot();
  void ab_loop();
  void set_volume(int volume, bool muted);
  // The line shows from the next update on, saying `notice`.
  void say(std::string notice);
  // A drag of the bar goes to `along` it, unless its last seek went there the same way.
  void drag_to(double along, TimelineMachine::Arrival arrival);
  BarLook bar_look(TimePoint now);
  // Past the A-B loop's B the demo goes back to A.
  void keep_ab_loop();

  RealTimeMachine m_machine;
  TimelineMachine m_timeline;
  std::shared_future<DemoTimeline> m_survey;
  PositionLineTimer m_position_line;
  bool m_quit = false;

  Controls m_controls;
  const int m_tone_volume;  // the level the tone is made at, 100 where --volume is 0
  std::function<std::string(const std::string&, const FrameView&)> m_save_screenshot;
  std::string m_notice;
  bool m_show_line = false;     // a player's key asked for the line
  bool m_shot_pending = false;  // the screenshot key came while a seek was under way
  std::chrono::steady_clock::time_point m_line_until{};

  BarVisibility m_bar;
  std::optional<BarPoint> m_pointer;  // where the pointer is over the bar, if it is
  struct Drag {
    bool resume_paused = false;  // the demo was paused when the drag began
    std::int64_t target = -1;    // the moment it went to last, and how
    TimelineMachine::Arrival arrival = TimelineMachine::Arrival::Hold;
  };
  std::optional<Drag> m_drag;

  std::vector<std::uint8_t> m_pixels;
  std::vector<std::uint8_t> m_with_line;
  std::vector<std::uint8_t> m_with_bar;
  SessionView m_view;
};

}  // namespace kelmori

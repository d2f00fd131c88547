// SPDX-License-Identifier: MIT
#include "host/session/real_time_session.h"

#include <algorithm>
#include <cmath>

#include "demo/scenes.h"
#include "host/session/key_policy.h"
#include "host/session/screenshot.h"

namespace kelmori {

// The checkpoints lambda holds its own copy of the shared future and calls get() only when the
// checkpoints are asked for, which waits then if the survey is not made yet.
RealTimeSession::RealTimeSession(const SessionSettings& settings, ProgramSleep& sleep)
    : m_machine({.pacing = settings.pacing,
                 .start_time_of_day = settings.start_time_of_day,
                 .steady_now = settings.steady_now,
                 .speed = settings.speed,
                 .fps = settings.fps},
                sleep),
      m_timeline(m_machine,
                 {.fps = settings.fps,
                  .tone = settings.tone,
                  .from = settings.from,
                  .tone_marks = settings.tone_marks,
                  // The survey's: a seek begins where its moment's part began.
                  .checkpoints = [survey = settings.survey] { return survey.get().checkpoints; },
                  .speed = settings.speed,
                  .loop = settings.loop}),
      m_survey(settings.survey),
      m_tone_volume(settings.tone.volume),
      m_save_screenshot(settings.save_screenshot) {
  m_controls.speed = settings.speed;
  m_controls.loop = settings.loop;
  // Goes through set_volume() so that the music drive gets its level too. A starting volume other
  // than the default 100 leaves a notice, hence the clearing below.
  set_volume(settings.volume, false);
  // What the options set is not news.
  m_notice.clear();
  m_show_line = false;
}

int RealTimeSession::run_program() {
  return m_timeline.run(title_sequence);
}

KeyAction RealTimeSession::key(const HostKey& key, KeyHost host) {
  const KeyAction action = key_action(key, host);
  act(action);
  return action;
}

void RealTimeSession::act(const KeyAction& action) {
  switch (action.kind) {
    case KeyAction::Kind::Seek:
      seek(action.seek);
      break;
    case KeyAction::Kind::Quit:
      // Only raises a flag: the program runs on until the host sees quit_asked() and acts on it.
      m_quit = true;
      break;
    case KeyAction::Kind::Player:
      player(action.player);
      break;
    case KeyAction::Kind::Mute:
      player(PlayerKey::Mute);
      break;
    default:
      // What is left goes to the program's key buffer. The machine wakes a waiting program only if
      // the buffer accepts the action.
      m_machine.key_down(action);
      break;
  }
}

void RealTimeSession::seek(SeekKey key) {
  // Counted before the seek: its run may reach real time before the call returns.
  const std::uint64_t arrivals = m_timeline.arrivals();
  if (seek_by_key(m_timeline, key, demo())) {
    m_position_line.seek_asked(arrivals);
    m_bar.seek_asked(arrivals);
  }
}

void RealTimeSession::player(PlayerKey key) {
  // An older notice must not outlive the next key, even when that key says nothing itself, as a
  // frame step does.
  m_notice.clear();
  switch (key) {
    case PlayerKey::FrameForward:
    case PlayerKey::FrameBack: {
      if (!demo_ready()) return;
      const std::uint64_t arrivals = m_timeline.arrivals();
      const int frames = key == PlayerKey::FrameForward ? 1 : -1;
      std::optional<std::int64_t> on_view;
      // The picture on view has its own moment, which need not be the timeline's position, so the
      // step is given it as well; empty before the first picture.
      if (m_view.picture.pixels != nullptr) on_view = m_view.picture_moment;
      if (m_timeline.step_frames(frames, demo().length, on_view)) {
        // A step brings up the position line only; unlike a seek key it does not tell the bar.
        m_position_line.seek_asked(arrivals);
      }
      return;
    }
    case PlayerKey::Slower:
      return set_speed(m_controls.speed.slower());
    case PlayerKey::Faster:
      return set_speed(m_controls.speed.faster());
    case PlayerKey::HalfSpeed:
      return set_speed(m_controls.speed.halved());
    case PlayerKey::DoubleSpeed:
      return set_speed(m_controls.speed.doubled());
    case PlayerKey::NormalSpeed:
      return set_speed(PlaySpeed{});
    case PlayerKey::Screenshot:
      return screenshot();
    case PlayerKey::ToggleLoop:
      m_controls.loop = !m_controls.loop;
      m_timeline.set_loop(m_controls.loop);
      // An empty notice shows the controls, where "loop" appears by itself. Switched off it leaves
      // no trace there, so that needs words.
      return say(m_controls.loop ? "" : "loop off");
    case PlayerKey::AbLoop:
      return ab_loop();
    case PlayerKey::VolumeDown:
      return set_volume(m_controls.volume - 10, m_controls.muted);
    case PlayerKey::VolumeUp:
      return set_volume(m_controls.volume + 10, m_controls.muted);
    case PlayerKey::Mute:
      return set_volume(m_controls.volume, !m_controls.muted);
  }
}

void RealTimeSession::set_speed(PlaySpeed speed) {
  m_controls.speed = speed;
  m_timeline.set_speed(speed);
  // The line shows a speed other than 1 among the controls; back at 1 it says so once.
  say(speed.normal() ? "speed 1" : "");
}

void RealTimeSession::set_volume(int volume, bool muted) {
  // Compared before the clamp: at 100 a step up asks for 110, which counts as a change, so "volume
  // 100" is shown again although the level stays the same.
  const bool changed = volume != m_controls.volume || muted != m_controls.muted;
  m_controls.volume = std::clamp(volume, 0, 100);
  m_controls.muted = muted;
  // The level is relative to the one the tone was made at: for a tone made at 50, volume 25 gives
  // 0.5 and volume 100 gives 2.0. A tone volume of 0 gives 0 instead of a division by zero.
  const double level =
      muted || m_tone_volume == 0 ? 0.0 : static_cast<double>(m_controls.volume) / m_tone_volume;
  m_machine.music_drive().set_level(level);
  // Muted shows among the controls.
  if (changed) say(muted ? "" : "volume " + std::to_string(m_controls.volume));
}

// Each press moves one step on: no marks sets A, A alone sets B and starts the loop, both marks
// clears them. Without the survey a press does nothing.
void RealTimeSession::ab_loop() {
  if (!demo_ready()) return;
  Controls& c = m_controls;
  const std::int64_t now = m_timeline.position();
  if (!c.loop_a) {
    c.loop_a = now;
    return say("");
  }
  if (!c.loop_b) {
    // B before A: the two marks swap, so that the loop still runs forward.
    if (now < *c.loop_a) {
      // With A at 500 and this press at 200, B becomes 500 and A 200. B has to be copied from A
      // before A is overwritten.
      c.loop_b = c.loop_a;
      c.loop_a = now;
    } else if (now > *c.loop_a) {
      c.loop_b = now;
    } else {
      // No B at the same moment as A: keep_ab_loop() would find the position at B right after each
      // return to A and seek again at every update.
      return say("");
    }
    seek_to(*c.loop_a);
    return say("");
  }
  c.loop_a.reset();
  c.loop_b.reset();
  say("loop A-B off");
}

void RealTimeSession::screenshot() {
  // Right after a frame step (or any seek) the shot is of the frame it goes to, once on view.
  if (!m_timeline.settled()) {
    // update() calls back here once the timeline has settled. Several presses during one seek
    // still make one screenshot.
    m_shot_pending = true;
    return;
  }
  // Cleared before the exits below, so a request that finds no picture or cannot be saved is
  // dropped and not tried again at each update.
  m_shot_pending = false;
  const FrameView picture = m_view.picture;
  if (picture.pixels == nullptr) return;
  if (!m_save_screenshot) return say("no screenshots here");
  const std::string name = screenshot_name(m_view.picture_moment, m_timeline.fps());
  try {
    // A failed save arrives as std::runtime_error and becomes a notice, so the session goes on;
    // other exceptions pass through to the caller.
    say(m_save_screenshot(name, picture));
  } catch (const std::runtime_error& error) {
    say(std::string("no screenshot: ") + error.what());
  }
}

void RealTimeSession::say(std::string notice) {
  m_notice = std::move(notice);
  m_show_line = true;
}

// Each piece brings its own two leading spaces, so the result can be appended to the position as
// it is and is empty when no control has anything to show.
std::string RealTimeSession::status(bool paused) const {
  std::string text;
  if (!m_controls.speed.normal()) text += "  \xC3\x97" + m_controls.speed.text();
  if (paused) text += "  paused";
  if (m_controls.loop) text += "  loop";
  if (m_controls.loop_a && demo_ready()) {
    text += "  A " + moment_text(*m_controls.loop_a, m_survey.get());
    if (m_controls.loop_b) text += "-" + moment_text(*m_controls.loop_b, m_survey.get());
  }
  if (m_controls.muted) text += "  muted";
  return text;
}

void RealTimeSession::seek_to(std::int64_t counts, TimelineMachine::Arrival arrival) {
  // The last moment is one count before the end: a length of 1000 allows 0 to 999. A length of 0
  // would give -1, and std::clamp needs its upper bound no lower than its lower one, hence the
  // max.
  const std::int64_t last = std::max<std::int64_t>(demo().length - 1, 0);
  // Read before the seek, for the reason given in seek().
  const std::uint64_t arrivals = m_timeline.arrivals();
  m_timeline.seek(std::clamp<std::int64_t>(counts, 0, last), arrival);
  m_position_line.seek_asked(arrivals);
}

bool RealTimeSession::demo_ready() const {
  // A zero timeout polls without blocking. A deferred std::async task would report deferred and so
  // count as not ready until something calls get().
  return m_survey.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

void RealTimeSession::pointer_moved(const BarPoint& at, TimePoint now) {
  m_bar.pointer_moved(now);
  m_pointer = at;
  // During a drag the pointer need not be on the bar: its place along it is enough.
  if (m_drag) drag_to(at.along, TimelineMachine::Arrival::Hold);
}

void RealTimeSession::pointer_pressed(const BarPoint& at, TimePoint now) {
  // Where the bar is hidden a press only shows it, as a first move would.
  const bool shown = m_bar.opacity(m_timeline.arrivals(), now) > 0;
  m_bar.pointer_moved(now);
  m_pointer = at;
  if (!shown || !at.on_bar || m_drag || !demo_ready()) return;
  // Whether the demo was paused is kept before the first seek of the drag, because that seek holds
  // the demo paused and the release could no longer tell.
  m_drag = Drag{.resume_paused = m_timeline.paused()};
  m_bar.held(true);
  drag_to(at.along, TimelineMachine::Arrival::Hold);
}

void RealTimeSession::pointer_released(const BarPoint& at, TimePoint now) {
  m_pointer = at;
  if (!m_drag) return;
  // If the demo was playing, the arrival changes from Hold to Play, so drag_to() seeks even when
  // the target is the same. If it was paused, a release at the last target needs no new seek.
  drag_to(at.along,
          m_drag->resume_paused ? TimelineMachine::Arrival::Hold : TimelineMachine::Arrival::Play);
  // Only after drag_to(), which reads and writes m_drag.
  m_drag.reset();
  m_bar.held(false);
  m_bar.pointer_moved(now);
}

void RealTimeSession::pointer_left() {
  // A drag goes on outside the picture, so its last place is kept for the part under it.
  if (!m_drag) m_pointer.reset();
}

void RealTimeSession::drag_to(double along, TimelineMachine::Arrival arrival) {
  const std::int64_t target = moment_along(along, demo().length);
  if (target == m_drag->target && arrival == m_drag->arrival) return;
  m_drag->target = target;
  m_drag->arrival = arrival;
  seek_to(target, arrival);
}

BarLook RealTimeSession::bar_look(TimePoint now) {
  BarLook look{.level = 0};
  if (m_view.picture.pixels == nullptr || !demo_ready()) return look;
  const double opacity = m_bar.opacity(m_timeline.arrivals(), now);
  // Rounded up, so that a bar still faintly visible keeps at least level 1 and level 0 means fully
  // hidden. Whole levels also keep a fade from counting as a change in update() at every call.
  look.level = static_cast<int>(std::ceil(opacity * kBarLevels));
  if (look.level == 0) return look;
  look.moment = m_timeline.position();
  look.status = status(m_timeline.paused());
  look.loop_a = m_controls.loop_a;
  look.loop_b = m_controls.loop_b;
  if (m_pointer && (m_pointer->on_bar || m_drag)) {
    look.hovered = demo().part_at(moment_along(m_pointer->along, demo().length));
  }
  return look;
}

// The order matters: the picture is taken first, a pending screenshot and the A-B loop come next
// since both may change the notice or the position, and only then are the line and the bar made
// from them.
bool RealTimeSession::update(std::chrono::steady_clock::time_point now) {
  m_view.new_picture = m_machine.take_frame(m_pixels, m_view.picture, &m_view.picture_moment);
  if (m_shot_pending && m_timeline.settled()) {
    // The frame the seek went to may have come since the call above.
    if (m_machine.take_frame(m_pixels, m_view.picture, &m_view.picture_moment)) {
      // Only ever set to true here: a false from this second call must not hide a picture the
      // first one took.
      m_view.new_picture = true;
    }
    screenshot();
  }
  // Before the position is read below, so that a return to A already shows A's moment.
  keep_ab_loop();
  if (m_show_line) {
    m_show_line = false;
    m_line_until = now + kPositionLineTime;
  }
  std::string position;
  std::int64_t moment = 0;
  // Two reasons to show the line, each with its own time: a seek, or a player's key. When both
  // have run out the notice goes too, so that a later seek shows the part again.
  const bool line = m_position_line.showing(m_timeline.arrivals(), now) || now < m_line_until;
  if (!line) m_notice.clear();
  if (m_view.picture.pixels != nullptr && line) {
    moment = m_timeline.position();
    // What the last player's key said takes the place of the part and the controls: the
    // line is a few columns wide in the 320-pixel modes.
    position = m_notice.empty() ? position_text(moment, demo()) + status(m_timeline.paused())
                                : moment_text(moment, demo()) + "  " + m_notice;
  }
  const BarLook bar = bar_look(now);
  std::string message = m_machine.message();
  // Compared before the new values are moved into m_view. The status is not compared by itself:
  // with a picture on view its text is part of `position`.
  const bool changed = m_view.new_picture || position != m_view.position ||
                       moment != m_view.moment || bar != m_view.bar || message != m_view.message;
  m_view.status = !line ? "" : m_notice.empty() ? status(m_timeline.paused()) : "  " + m_notice;
  m_view.position = std::move(position);
  m_view.moment = moment;
  m_view.bar = bar;
  m_view.message = std::move(message);
  return changed;
}

// Looked at once per update, so the demo may run past B by as much as the host's interval between
// updates. While paused it stays where it is, so frame steps can go beyond B.
void RealTimeSession::keep_ab_loop() {
  const Controls& c = m_controls;
  if (!c.loop_a || !c.loop_b || m_timeline.paused()) return;
  // At B the demo goes back to A, the tune with it.
  if (m_timeline.position() >= *c.loop_b) seek_to(*c.loop_a);
}

FrameView RealTimeSession::picture_with_position(int bottom_inset) {
  if (m_view.position.empty() || m_view.picture.pixels == nullptr) return m_view.picture;
  return with_position_line(m_view.picture, m_view.position, m_with_line, bottom_inset);
}

FrameView RealTimeSession::picture_with_bar() {
  if (m_view.bar.level == 0 || m_view.picture.pixels == nullptr) return picture_with_position();
  return with_timeline_bar(m_view.picture, m_view.bar, demo(), m_with_bar);
}

std::string RealTimeSession::position_bar(int columns) const {
  if (m_view.position.empty()) return "";
  // A position that is not empty means update() has already read the survey, so get() does not
  // wait here.
  return text_bar(m_view.moment, m_survey.get(), columns, m_view.status);
}

}  // namespace kelmori

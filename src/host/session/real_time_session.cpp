// SPDX-License-Identifier: MIT
#include "host/session/real_time_session.h"

#include <algorithm>
#include <cmath>

#include "demo/scenes.h"
#include "host/session/key_policy.h"

namespace kelmori {

RealTimeSession::RealTimeSession(const SessionSettings& settings, ProgramSleep& sleep)
    : m_machine({.pacing = settings.pacing,
                 .start_time_of_day = settings.start_time_of_day,
                 .steady_now = settings.steady_now},
                sleep),
      m_timeline(m_machine,
                 {.fps = settings.fps,
                  .tone = settings.tone,
                  .from = settings.from,
                  .tone_marks = settings.tone_marks,
                  // The survey's: a seek begins where its moment's part began.
                  .checkpoints = [survey = settings.survey] { return survey.get().checkpoints; }}),
      m_survey(settings.survey) {}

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
      m_quit = true;
      break;
    default:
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

void RealTimeSession::seek_to(std::int64_t counts, TimelineMachine::Arrival arrival) {
  const std::int64_t last = std::max<std::int64_t>(demo().length - 1, 0);
  const std::uint64_t arrivals = m_timeline.arrivals();
  m_timeline.seek(std::clamp<std::int64_t>(counts, 0, last), arrival);
  m_position_line.seek_asked(arrivals);
}

bool RealTimeSession::demo_ready() const {
  return m_survey.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

void RealTimeSession::pointer_moved(const BarPoint& at, TimePoint now) {
  m_bar.pointer_moved(now);
  m_pointer = at;
  if (m_drag) drag_to(at.along, TimelineMachine::Arrival::Hold);
}

void RealTimeSession::pointer_pressed(const BarPoint& at, TimePoint now) {
  // Where the bar is hidden a press only shows it, as a first move would.
  const bool shown = m_bar.opacity(m_timeline.arrivals(), now) > 0;
  m_bar.pointer_moved(now);
  m_pointer = at;
  if (!shown || !at.on_bar || m_drag || !demo_ready()) return;
  m_drag = Drag{.resume_paused = m_timeline.paused()};
  m_bar.held(true);
  drag_to(at.along, TimelineMachine::Arrival::Hold);
}

void RealTimeSession::pointer_released(const BarPoint& at, TimePoint now) {
  m_pointer = at;
  if (!m_drag) return;
  drag_to(at.along,
          m_drag->resume_paused ? TimelineMachine::Arrival::Hold : TimelineMachine::Arrival::Play);
  m_drag.reset();
  m_bar.held(false);
  m_bar.pointer_moved(now);
}

void RealTimeSession::pointer_left() {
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
  look.level = static_cast<int>(std::ceil(opacity * kBarLevels));
  if (look.level == 0) return look;
  look.moment = m_timeline.position();
  if (m_pointer && (m_pointer->on_bar || m_drag)) {
    look.hovered = demo().part_at(moment_along(m_pointer->along, demo().length));
  }
  return look;
}

bool RealTimeSession::update(std::chrono::steady_clock::time_point now) {
  m_view.new_picture = m_machine.take_frame(m_pixels, m_view.picture);
  std::string position;
  std::int64_t moment = 0;
  if (m_view.picture.pixels != nullptr && m_position_line.showing(m_timeline.arrivals(), now)) {
    moment = m_timeline.position();
    position = position_text(moment, demo());
  }
  const BarLook bar = bar_look(now);
  std::string message = m_machine.message();
  const bool changed = m_view.new_picture || position != m_view.position ||
                       moment != m_view.moment || bar != m_view.bar || message != m_view.message;
  m_view.position = std::move(position);
  m_view.moment = moment;
  m_view.bar = bar;
  m_view.message = std::move(message);
  return changed;
}

FrameView RealTimeSession::picture_with_position() {
  if (m_view.position.empty() || m_view.picture.pixels == nullptr) return m_view.picture;
  return with_position_line(m_view.picture, m_view.position, m_with_line);
}

FrameView RealTimeSession::picture_with_bar() {
  if (m_view.bar.level == 0 || m_view.picture.pixels == nullptr) return picture_with_position();
  return with_timeline_bar(m_view.picture, m_view.bar, demo(), m_with_bar);
}

std::string RealTimeSession::position_bar(int columns) const {
  if (m_view.position.empty()) return "";
  return text_bar(m_view.moment, m_survey.get(), columns);
}

}  // namespace kelmori

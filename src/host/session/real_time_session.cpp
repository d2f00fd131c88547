#include "host/session/real_time_session.h"

#include <algorithm>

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

KeyAction RealTimeSession::key(const HostKey& key) {
  const KeyAction action = key_action(key);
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
  if (seek_by_key(m_timeline, key, demo())) m_position_line.seek_asked(arrivals);
}

void RealTimeSession::seek_to(std::int64_t counts) {
  const std::int64_t last = std::max<std::int64_t>(demo().length - 1, 0);
  const std::uint64_t arrivals = m_timeline.arrivals();
  m_timeline.seek(std::clamp<std::int64_t>(counts, 0, last));
  m_position_line.seek_asked(arrivals);
}

bool RealTimeSession::update(std::chrono::steady_clock::time_point now) {
  m_view.new_picture = m_machine.take_frame(m_pixels, m_view.picture);
  std::string position;
  if (m_view.picture.pixels != nullptr && m_position_line.showing(m_timeline.arrivals(), now)) {
    position = position_text(m_timeline.position(), demo());
  }
  std::string message = m_machine.message();
  const bool changed =
      m_view.new_picture || position != m_view.position || message != m_view.message;
  m_view.position = std::move(position);
  m_view.message = std::move(message);
  return changed;
}

FrameView RealTimeSession::picture_with_position() {
  if (m_view.position.empty() || m_view.picture.pixels == nullptr) return m_view.picture;
  return with_position_line(m_view.picture, m_view.position, m_with_line);
}

}  // namespace kelmori

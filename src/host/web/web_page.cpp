#include "host/web/web_page.h"

#include <emscripten/html5.h>

#include "demo/scenes.h"
#include "host/session/local_time_of_day.h"
#include "host/timeline/position_overlay.h"
#include "host/web/page_bridge.h"
#include "host/web/web_keys.h"

namespace kelmori {
namespace {

EM_BOOL on_key_down(int, const EmscriptenKeyboardEvent* event, void* user) {
  auto& page = *static_cast<WebPage*>(user);
  if (page.state() != WebPage::State::Running) return EM_FALSE;
  const KeyAction action = map_page_key(event->key, event->ctrlKey, event->repeat);
  // Alt or Meta with an arrow or Home is the browser's own (back, forward, top).
  if (action.kind == KeyAction::Kind::Seek && (event->altKey || event->metaKey)) return EM_FALSE;
  page.key(action);
  // The browser keeps its own shortcuts (Ctrl+R, F5, F12); the demo's keys go no further.
  const bool shortcut = action.kind == KeyAction::Kind::KeyDown &&
                        (event->ctrlKey || event->metaKey || event->altKey || action.code == 256);
  return shortcut ? EM_FALSE : EM_TRUE;
}

EM_BOOL on_visibility(int, const EmscriptenVisibilityChangeEvent* event, void* user) {
  static_cast<WebPage*>(user)->set_hidden(event->hidden);
  return EM_FALSE;
}

EM_BOOL on_animation_frame(double, void* user) {
  static_cast<WebPage*>(user)->animation_frame();
  return EM_TRUE;
}

}  // namespace

WebPage::WebPage(PageSettings settings)
    : m_settings(std::move(settings)),
      m_start_time_of_day(local_time_of_day()),
      m_tone_marks(m_settings.options.tone()) {
  VirtualMachine::Settings run;
  run.fps = m_settings.options.fps;
  run.start_time_of_day = m_start_time_of_day;
  m_demo = survey_timeline(run);
  resolve_page_moment(m_settings, m_demo.length);
  // The tone's state at each change of the tune, so that no seek renders the tune from its
  // start.
  m_tone_marks.at(m_demo.tone_changes,
                  sample_at(m_demo.length, m_settings.options.tone().sample_rate));
  emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, this, EM_FALSE, on_key_down);
  emscripten_set_visibilitychange_callback(this, EM_FALSE, on_visibility);
  emscripten_request_animation_frame_loop(on_animation_frame, this);
}

void WebPage::run() {
  for (const std::string& line : m_settings.notices) page::notice(line);
  page::want_sound(!m_settings.options.mute);
  // With ?t= the first run goes to its moment on virtual time as the page loads, and waits
  // there for the gesture, which then only hands it over to real time.
  bool ahead = m_settings.options.from.value_or(0) > 0;
  for (;;) {
    if (!ahead) wait_for_start();
    m_exit_code = play_once(ahead);
    ahead = false;
    m_state = State::Ended;
    m_sound.reset();
    page::ended(m_exit_code);
  }
}

void WebPage::wait_for_start() {
  while (!m_start_requested) page::sleep_until_woken();
  m_start_requested = false;
}

void WebPage::start_playing() {
  m_state = State::Running;
  page::started();
  const int rate = m_settings.options.mute ? 0 : page::audio_rate();
  m_sound.emplace(m_settings.options.tone(), rate, m_machine->music_drive(), m_clock);
}

int WebPage::play_once(bool ahead) {
  m_machine.emplace(pacing_of(m_settings.options), m_clock, m_start_time_of_day);
  m_presenter.reset();
  // The demo's own time: ?t= and the seek keys run it on virtual time to the moment.
  const std::int64_t from = m_start_from.value_or(m_settings.options.from.value_or(0));
  m_start_from.reset();
  m_timeline.emplace(*m_machine, m_settings.options.fps, m_settings.options.tone(), from,
                     &m_tone_marks);
  m_position_until_ms = -1;
  if (ahead) {
    m_machine->before_real_time([this] {
      wait_for_start();
      start_playing();
    });
  } else {
    start_playing();
  }
  return m_timeline->run(title_sequence);
}

void WebPage::seek(SeekKey key) {
  if (m_timeline && seek_by_key(*m_timeline, key, m_demo)) {
    m_position_until_ms = m_clock.now_ms() + kPositionLineTime.count();
  }
}

void WebPage::start() {
  if (m_state == State::Running) return;
  m_start_requested = true;
  page::wake();
}

void WebPage::start_at_key(std::string_view key) {
  if (m_state != State::Ended) return;
  const KeyAction action = map_page_key(key, false, false);
  if (action.kind == KeyAction::Kind::Seek) {
    const auto target = seek_target(action.seek, m_demo.length, m_demo);
    if (target && *target < m_demo.length) m_start_from = *target;
  }
  start();
}

void WebPage::key(const KeyAction& action) {
  if (m_state != State::Running) return;
  if (action.kind == KeyAction::Kind::Seek) {
    seek(action.seek);
  } else {
    m_machine->key_down(action);
  }
}

void WebPage::set_hidden(bool hidden) {
  m_clock.hold(PageClock::Hold::Hidden, hidden);
  page::wake();
}

void WebPage::animation_frame() {
  if (!m_machine) return;
  // After a seek, where the demo stands, over the picture for about a second.
  std::string position;
  if (m_state == State::Running && m_clock.now_ms() < m_position_until_ms) {
    position = position_text(m_timeline->position(), m_demo);
  }
  if (m_presenter.present(*m_machine, position)) {
    ++m_frames_shown;
    m_machine->frame_shown(m_presenter.serial());
  }
  if (m_state != State::Running || m_clock.held()) return;
  m_sound->pump();
  // Time went on: a pause or a wait for the music looks at its condition again.
  page::wake();
}

}  // namespace kelmori

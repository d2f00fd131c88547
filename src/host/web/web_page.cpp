// SPDX-License-Identifier: MIT
#include "host/web/web_page.h"

#include <emscripten/html5.h>

#include <cmath>

#include "host/session/key_policy.h"
#include "host/session/local_time_of_day.h"
#include "host/web/page_bridge.h"
#include "host/web/web_keys.h"
#include "runtime/timing.h"

namespace kelmori {
namespace {

bool is_seek_name(HostKey::Name name) {
  return name == HostKey::Name::Left || name == HostKey::Name::Right || name == HostKey::Name::Home;
}

EM_BOOL on_key_down(int, const EmscriptenKeyboardEvent* event, void* user) {
  auto& page = *static_cast<WebPage*>(user);
  if (page.state() != WebPage::State::Running) return EM_FALSE;
  const HostKey key =
      host_key(event->key, event->ctrlKey, event->altKey || event->metaKey, event->repeat);
  // Alt or Meta with an arrow or Home is the browser's own (back, forward, top).
  if (key.alt && is_seek_name(key.name)) return EM_FALSE;
  // A modifier alone is no key on the page (it would end a pause as Shift+Tab begins).
  if (key.name == HostKey::Name::Modifier) return EM_FALSE;
  return page.key(key) ? EM_TRUE : EM_FALSE;
}

EM_BOOL on_visibility(int, const EmscriptenVisibilityChangeEvent* event, void* user) {
  static_cast<WebPage*>(user)->set_hidden(event->hidden);
  return EM_FALSE;
}

EM_BOOL on_animation_frame(double, void* user) {
  static_cast<WebPage*>(user)->animation_frame();
  return EM_TRUE;
}

std::shared_future<DemoTimeline> ready(const DemoTimeline& demo) {
  std::promise<DemoTimeline> promise;
  promise.set_value(demo);
  return promise.get_future().share();
}

}  // namespace

WebPage::WebPage(PageSettings settings)
    : m_settings(std::move(settings)),
      m_start_time_of_day(local_time_of_day()),
      m_tone_marks(m_settings.options.real_time_tone()),
      m_speed(m_settings.options.speed) {
  m_demo =
      survey_timeline({.fps = m_settings.options.fps, .start_time_of_day = m_start_time_of_day});
  m_survey = ready(m_demo);
  resolve_page_moment(m_settings, m_demo.length);
  // The tone's state at each change of the tune, so that no seek renders the tune from its
  // start.
  m_tone_marks.at(m_demo.tone_changes,
                  sample_at(m_demo.length, m_settings.options.real_time_tone().sample_rate));
  emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, this, EM_FALSE, on_key_down);
  emscripten_set_visibilitychange_callback(this, EM_FALSE, on_visibility);
  emscripten_request_animation_frame_loop(on_animation_frame, this);
}

void WebPage::run() {
  m_presenter.set_look(m_settings.options.look);
  for (const std::string& line : notice_lines(m_settings)) page::notice(line);
  page::want_sound(!m_settings.options.mute);
  page::embedded(m_settings.embed);
  report_speed();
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
  m_sound.emplace(m_settings.options.real_time_tone(), rate, m_session->machine().music_drive(),
                  m_clock);
}

int WebPage::play_once(bool ahead) {
  // The demo's own time: ?t= and the seek keys run it on virtual time to the moment.
  const std::int64_t from = m_start_from.value_or(m_settings.options.from.value_or(0));
  m_start_from.reset();
  m_session.reset();
  m_shown_part = nullptr;
  m_session.emplace(
      SessionSettings{
          .pacing = pacing_of(m_settings.options),
          .fps = m_settings.options.fps,
          .tone = m_settings.options.real_time_tone(),
          .from = from,
          .start_time_of_day = m_start_time_of_day,
          .steady_now = [this] { return m_clock.steady_now(); },
          .survey = m_survey,
          .tone_marks = &m_tone_marks,
          .speed = m_speed,
          .volume = m_settings.options.volume,
          .loop = m_settings.options.loop,
          .save_screenshot = [this](const std::string& name,
                                    const FrameView& picture) { return download(name, picture); },
      },
      m_sleep);
  if (ahead) {
    m_session->machine().before_real_time([this] {
      wait_for_start();
      start_playing();
    });
  } else {
    start_playing();
  }
  return m_session->run_program();
}

std::string WebPage::download(const std::string& name, const FrameView& picture) {
  // The browser keeps its downloads where the page cannot look: a second shot of a moment is
  // named as the native hosts name one beside the first.
  const int shot = ++m_shots[name];
  const std::string file = name + (shot == 1 ? "" : "-" + std::to_string(shot)) + ".png";
  page::download_picture(file, picture);
  return "downloading " + file;
}

void WebPage::start() {
  if (m_state == State::Running) return;
  m_start_requested = true;
  page::wake();
}

void WebPage::start_at_key(std::string_view key) {
  if (m_state != State::Ended) return;
  const KeyAction action = key_action(host_key(key, false, false, false), KeyHost::Page);
  if (action.kind == KeyAction::Kind::Seek) {
    const auto target = seek_target(action.seek, m_demo.length, m_demo);
    if (target && *target < m_demo.length) m_start_from = *target;
  }
  start();
}

bool WebPage::key(const HostKey& key) {
  if (m_state == State::Running) {
    if (m_session->key(key, KeyHost::Page).kind == KeyAction::Kind::NextLook) next_look();
    ++m_demo_keys;
  }
  // The browser keeps its own shortcuts (Ctrl+R, F5, F12); the demo's keys go no further.
  return !key.ctrl && !key.alt && key.name != HostKey::Name::Function &&
         key.name != HostKey::Name::Other;
}

void WebPage::act(const KeyAction& action) {
  if (m_state != State::Running) return;
  m_session->act(action);
  if (action.kind == KeyAction::Kind::NextLook) next_look();
  ++m_demo_keys;
}

void WebPage::next_look() {
  // Without WebGL the 2D canvas shows sharp and the mono looks: crt is passed by.
  Look look = kelmori::next_look(m_presenter.look());
  if (!m_presenter.shows(look)) look = kelmori::next_look(look);
  m_presenter.set_look(look);
}

void WebPage::next_speed() {
  report_speed();  // from the speed the keys set last
  const PlaySpeed next = m_speed == kFastest ? kSlowest : m_speed.faster();
  if (m_state == State::Running) {
    m_session->set_speed(next);
  } else {
    m_speed = next;
    // A run gone ahead to ?t='s moment holds the speed it was made with until it plays.
    m_speed_waits = m_state == State::Waiting && m_session.has_value();
  }
  report_speed();
  page::wake();
}

void WebPage::report_speed() {
  if (m_state == State::Running) {
    if (m_speed_waits) {
      m_speed_waits = false;
      m_session->set_speed(m_speed);
    }
    m_speed = m_session->controls().speed;
  }
  if (m_shown_speed == m_speed) return;
  m_shown_speed = m_speed;
  page::speed_changed(m_speed.text());
}

void WebPage::set_hidden(bool hidden) {
  m_clock.hold(PageClock::Hold::Hidden, hidden);
  page::wake();
}

void WebPage::seek_to(std::int64_t counts, TimelineMachine::Arrival arrival) {
  if (m_state != State::Running) return;
  m_session->seek_to(counts, arrival);
  page::wake();
}

std::int64_t WebPage::position() {
  return m_state == State::Running ? m_session->position() : -1;
}

bool WebPage::paused() {
  return m_state == State::Running && m_session->timeline().paused();
}

void WebPage::animation_frame() {
  if (!m_session) return;
  const bool changed = m_session->update(m_clock.steady_now());
  // Where the page's controls lie over the picture's foot, the position line stands above
  // them, and moves as they show and hide.
  const int height = m_session->view().picture.height;
  const int covered = static_cast<int>(std::ceil(page::covered() * height));
  m_presenter.present(m_session->picture_with_position(covered),
                      changed || covered != m_covered_rows);
  m_covered_rows = covered;
  if (m_session->view().new_picture) ++m_frames_shown;
  if (m_state == State::Running) report_view();
  if (m_state != State::Running || m_clock.held()) return;
  m_sound->pump();
  // Time went on: a pause or a wait for the music looks at its condition again.
  page::wake();
}

void WebPage::report_view() {
  report_speed();
  const auto& controls = m_session->controls();
  const std::pair marks{controls.loop_a.value_or(-1), controls.loop_b.value_or(-1)};
  if (marks != m_shown_loop) {
    m_shown_loop = marks;
    const auto seconds = [](std::int64_t counts) {
      return counts < 0 ? -1.0 : static_cast<double>(counts) / kTimerHz;
    };
    page::loop_changed(seconds(marks.first), seconds(marks.second));
  }
  if (m_session->view().picture.pixels == nullptr) return;
  const char* part = part_name(m_session->demo().part_at(m_session->position()));
  const std::string& message = m_session->view().message;
  // A prompt takes the place of a pause.
  const bool paused = m_session->timeline().paused() && message.empty();
  if (part == m_shown_part && paused == m_shown_paused && message == m_shown_message) return;
  m_shown_part = part;
  m_shown_paused = paused;
  m_shown_message = message;
  page::view_changed(part, paused, message);
}

}  // namespace kelmori

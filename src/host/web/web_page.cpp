#include "host/web/web_page.h"

#include <emscripten/html5.h>

#include "demo/scenes.h"
#include "host/web/page_bridge.h"
#include "host/web/web_keys.h"
#include "runtime/runtime.h"

namespace kelmori {
namespace {

EM_BOOL on_key_down(int, const EmscriptenKeyboardEvent* event, void* user) {
  auto& page = *static_cast<WebPage*>(user);
  if (page.state() != WebPage::State::Running) return EM_FALSE;
  const KeyAction action = map_page_key(event->key, event->ctrlKey, event->repeat);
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

WebPage::WebPage(PageSettings settings) : m_settings(std::move(settings)) {
  emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, this, EM_FALSE, on_key_down);
  emscripten_set_visibilitychange_callback(this, EM_FALSE, on_visibility);
  emscripten_request_animation_frame_loop(on_animation_frame, this);
}

void WebPage::run() {
  for (const std::string& line : m_settings.notices) page::notice(line);
  page::want_sound(!m_settings.options.mute);
  for (;;) {
    while (!m_start_requested) page::sleep_until_woken();
    m_start_requested = false;
    m_state = State::Running;
    page::started();
    m_exit_code = play_once();
    m_state = State::Ended;
    m_sound.reset();
    page::ended(m_exit_code);
  }
}

int WebPage::play_once() {
  m_machine.emplace(pacing_of(m_settings.options), m_clock);
  m_presenter.reset();
  const int rate = m_settings.options.mute ? 0 : page::audio_rate();
  m_sound.emplace(m_settings.options.tone(), rate, m_machine->music_drive(), m_clock);
  Runtime runtime(*m_machine);
  // The sound lets go of the player before it goes away.
  struct Detach {
    WebMachine& machine;
    ~Detach() { machine.detach_music(); }
  } detach{*m_machine};
  return runtime.run(title_sequence);
}

void WebPage::start() {
  if (m_state == State::Running) return;
  m_start_requested = true;
  page::wake();
}

void WebPage::key(const KeyAction& action) {
  if (m_state == State::Running) m_machine->key_down(action);
}

void WebPage::set_hidden(bool hidden) {
  m_clock.hold(PageClock::Hold::Hidden, hidden);
  page::wake();
}

void WebPage::animation_frame() {
  if (!m_machine) return;
  if (m_presenter.present(*m_machine)) {
    ++m_frames_shown;
    m_machine->frame_shown(m_presenter.serial());
  }
  if (m_state != State::Running || m_clock.held()) return;
  m_sound->pump();
  // Time went on: a pause or a wait for the music looks at its condition again.
  page::wake();
}

}  // namespace kelmori

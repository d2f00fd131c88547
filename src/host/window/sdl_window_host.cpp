// SPDX-License-Identifier: MIT
#include "host/window/sdl_window_host.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>

#include "host/stderr/silenced_stderr.h"
#include "host/window/sdl_keys.h"
#include "host/window/sdl_presenter.h"
#include "host/window/x_send_errors.h"

namespace kelmori {
namespace {

using namespace std::chrono;

bool is_set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

// SDL's video drivers that show nothing: with them a window "opens" where no one sees it.
bool shows_nothing(const char* driver) {
  return driver == nullptr || std::strcmp(driver, "offscreen") == 0 ||
         std::strcmp(driver, "dummy") == 0;
}

// The display servers the environment names, as a user would find them in it: "the display :1",
// "the Wayland display wayland-0", or both.
std::string named_displays() {
  std::string names;
  if (is_set("DISPLAY")) names = std::string("the display ") + std::getenv("DISPLAY");
  if (is_set("WAYLAND_DISPLAY")) {
    if (!names.empty()) names += " and ";
    names += std::string("the Wayland display ") + std::getenv("WAYLAND_DISPLAY");
  }
  return names;
}

// Why SDL_Init failed: the driver SDL_VIDEODRIVER chose could not start, or the display the
// environment names could not be opened (no server there, or one that does not let us in).
std::string init_failure(const std::string& sdl_said) {
  if (is_set("SDL_VIDEODRIVER")) {
    return std::string("SDL_VIDEODRIVER=") + std::getenv("SDL_VIDEODRIVER") + ": " + sdl_said;
  }
  const std::string names = named_displays();
  return names.empty() ? sdl_said : names + " could not be opened";
}

// Why SDL took a driver that shows nothing: SDL_VIDEODRIVER chose it, or SDL fell back to it
// because the display the environment names could not be opened.
std::string no_window_driver(const char* driver) {
  const std::string name = driver != nullptr ? driver : "none";
  if (is_set("SDL_VIDEODRIVER")) {
    return "SDL_VIDEODRIVER=" + name + " shows no window";
  }
  const std::string names = named_displays();
  return names.empty() ? "no display: SDL's video driver is " + name
                       : names + " could not be opened";
}

WindowSettings window_settings(const Options& options) {
  return {.fullscreen = options.fullscreen,
          .size = options.window
                      ? std::optional(WindowSize{options.window->width, options.window->height})
                      : std::nullopt,
          .fit = options.pixel_perfect ? PictureFit::PixelPerfect : PictureFit::Aspect,
          .look = options.look};
}

// The window's part of the session: SDL's events in, the picture out at the display's pace.
class WindowHost : public NativeHost {
 public:
  WindowHost(SdlPresenter& window, NativeSession& native) : m_window(window), m_native(native) {
    m_native.set_refresh_rate(m_refresh_hz);
  }

  // Events are handled as they come, not at the next refresh, so that the seek of a click or
  // a key begins at once and its frame can be ready for the refresh after it. The wait for
  // events ends a millisecond early (SDL counts it in whole ones) and a precise sleep does the
  // rest; what comes in that millisecond waits for the next wait, which looks first. Where no
  // time was left to wait, the events are taken at once.
  bool pump(RealTimeSession& session, TimePoint until) override {
    SDL_Event event;
    bool looked = false;
    for (;;) {
      const auto left = duration_cast<milliseconds>(until - steady_clock::now()).count() - 1;
      if (left <= 0) break;
      looked = true;
      if (SDL_WaitEventTimeout(&event, static_cast<int>(left)) != 0 && !handle(session, event)) {
        return false;
      }
    }
    while (!looked && SDL_PollEvent(&event)) {
      if (!handle(session, event)) return false;
    }
    std::this_thread::sleep_until(until);
    return true;
  }

  void present(RealTimeSession& session, bool changed) override {
    if (changed && session.view().picture.pixels != nullptr) {
      m_window.set_picture(session.picture_with_bar());
    }
    m_window.want_pointer(session.view().bar.level > 0);
    m_window.present();
  }

  // A precise timer paces the refreshes, since vsync may not (under Xvfb it never does).
  // Where a present did wait for the display, the next refresh is timed from its return, half
  // a period before the display's next one, so the loop locks onto the display's rhythm.
  TimePoint next_present(TimePoint due, TimePoint) override {
    const auto period = nanoseconds(1'000'000'000 / m_refresh_hz);
    return std::max(due + period, steady_clock::now() + period / 2);
  }

  void closing() override { m_window.hide(); }

 private:
  bool handle(RealTimeSession& session, const SDL_Event& event) {
    switch (event.type) {
      case SDL_QUIT:
        return false;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) return false;
        if (event.window.event == SDL_WINDOWEVENT_LEAVE) {
          m_pointer.reset();
          session.pointer_left();
        }
        if (event.window.event == SDL_WINDOWEVENT_MOVED ||
            event.window.event == SDL_WINDOWEVENT_DISPLAY_CHANGED) {
          m_refresh_hz = m_window.refresh_rate();
          m_native.set_refresh_rate(m_refresh_hz);
        }
        m_window.invalidate();
        return true;
      case SDL_RENDER_TARGETS_RESET:
        m_window.invalidate();
        return true;
      case SDL_AUDIODEVICEREMOVED:
        // SDL goes on calling the sound's callback at the device's pace, so the tune keeps
        // its time, unheard.
        if (m_native.audible() && event.adevice.iscapture == 0 && !m_sound_lost) {
          m_sound_lost = true;
          std::fprintf(stderr, "kelmori: the sound device went away; the demo plays on silently\n");
        }
        return true;
      case SDL_MOUSEMOTION:
        pointer_moved(session, event.motion.x, event.motion.y,
                      (event.motion.state & SDL_BUTTON_LMASK) != 0);
        return true;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        if (event.button.button == SDL_BUTTON_LEFT) {
          if (const auto at = bar_point(session, event.button.x, event.button.y)) {
            if (event.type == SDL_MOUSEBUTTONDOWN) {
              session.pointer_pressed(*at, steady_clock::now());
            } else {
              session.pointer_released(*at, steady_clock::now());
            }
          }
        }
        return true;
      case SDL_KEYDOWN: {
        const KeyAction action =
            session.key(host_key(event.key.keysym, event.key.repeat != 0), KeyHost::Window);
        if (action.kind == KeyAction::Kind::ToggleFullscreen) m_window.toggle_fullscreen();
        if (action.kind == KeyAction::Kind::NextLook) m_window.set_look(next_look(m_window.look()));
        return true;
      }
      default:
        return true;
    }
  }

  // Where a point of the window is on the bar over the picture on view.
  std::optional<BarPoint> bar_point(RealTimeSession& session, int x, int y) const {
    const FrameView& picture = session.view().picture;
    const auto at = m_window.picture_point(x, y);
    if (!at || picture.pixels == nullptr) return std::nullopt;
    return kelmori::bar_point(bar_geometry(picture.width, picture.height), *at);
  }

  void pointer_moved(RealTimeSession& session, int x, int y, bool dragging) {
    // The motion SDL reports where the pointer enters the window (or the window opens under
    // it) is not a move of the mouse, unless it comes back in with the button held.
    const bool entered = !m_pointer;
    const bool moved = (!entered && (m_pointer->x != x || m_pointer->y != y)) || dragging;
    m_pointer = SDL_Point{x, y};
    if (!moved) return;
    if (const auto at = bar_point(session, x, y)) session.pointer_moved(*at, steady_clock::now());
  }

  SdlPresenter& m_window;
  NativeSession& m_native;
  std::optional<SDL_Point> m_pointer;  // where the pointer was last, while over the window
  int m_refresh_hz = m_window.refresh_rate();
  bool m_sound_lost = false;
};

}  // namespace

NoDisplay::NoDisplay(const std::string& reason) : std::runtime_error(reason) {}

std::string NoDisplay::message() const {
  return std::string("cannot open a window (") + what() +
         "); to render the demo on this machine, use --record DIR";
}

int play_in_window(const Options& options, RealTimeStart start) {
  // Without a display server SDL would fall back to a driver that shows nothing. An explicit
  // SDL_VIDEODRIVER (a console's KMS/DRM, say) is left to SDL.
  if (!is_set("DISPLAY") && !is_set("WAYLAND_DISPLAY") && !is_set("SDL_VIDEODRIVER")) {
    throw NoDisplay("no display: neither DISPLAY nor WAYLAND_DISPLAY is set");
  }
  // SIGINT, SIGTERM and SIGHUP end the window like closing it, and then the process by the
  // signal, as a shell expects; SDL's own handlers would make them a plain quit.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (is_set("DISPLAY")) pass_over_sends_to_gone_windows();
  {
    SilencedStderr quiet;
    if (SDL_Init(SDL_INIT_VIDEO) != 0) throw NoDisplay(init_failure(SDL_GetError()));
  }
  struct SdlQuit {
    ~SdlQuit() { SDL_Quit(); }
  } sdl_quit;
  const char* driver = SDL_GetCurrentVideoDriver();
  if (shows_nothing(driver)) {
    throw NoDisplay(no_window_driver(driver));
  }
  std::optional<SdlPresenter> window;
  try {
    SilencedStderr quiet;
    window.emplace(window_settings(options));
  } catch (const std::runtime_error& error) {
    throw NoDisplay(error.what());
  }
  NativeSession native(options, pacing_of(options), std::move(start));
  WindowHost host(*window, native);
  // The window goes and SDL quits as this unwinds.
  return native.play(host);
}

}  // namespace kelmori

#include "host/window/sdl_window_host.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "host/stderr/silenced_stderr.h"
#include "host/session/first_frame_log.h"
#include "host/session/program_thread.h"
#include "host/session/real_time_machine.h"
#include "host/signals/interrupt.h"
#include "host/sound/sound_output.h"
#include "host/timeline/demo_timeline.h"
#include "host/timeline/position_overlay.h"
#include "host/timeline/timeline_machine.h"
#include "host/window/sdl_keys.h"
#include "host/window/sdl_presenter.h"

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

WindowSettings window_settings(const Options& options) {
  WindowSettings settings;
  settings.fullscreen = options.fullscreen;
  if (options.window) settings.size = WindowSize{options.window->width, options.window->height};
  settings.fit = options.pixel_perfect ? PictureFit::PixelPerfect : PictureFit::Aspect;
  return settings;
}

}  // namespace

NoDisplay::NoDisplay(const std::string& reason) : std::runtime_error(reason) {}

std::string NoDisplay::message() const {
  return std::string("cannot open a window (") + what() +
         "); to render the demo on this machine, use --record DIR";
}

int play_in_window(const Options& options) {
  // Without a display server SDL would fall back to a driver that shows nothing. An explicit
  // SDL_VIDEODRIVER (a console's KMS/DRM, say) is left to SDL.
  if (!is_set("DISPLAY") && !is_set("WAYLAND_DISPLAY") && !is_set("SDL_VIDEODRIVER")) {
    throw NoDisplay("no display: neither DISPLAY nor WAYLAND_DISPLAY is set");
  }
  // SIGINT, SIGTERM and SIGHUP end the window like closing it, and then the process by the
  // signal, as a shell expects; SDL's own handlers would make them a plain quit.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  InterruptGuard interrupts;
  {
    SilencedStderr quiet;
    if (SDL_Init(SDL_INIT_VIDEO) != 0) throw NoDisplay(SDL_GetError());
  }
  struct SdlQuit {
    ~SdlQuit() { SDL_Quit(); }
  } sdl_quit;
  const char* driver = SDL_GetCurrentVideoDriver();
  if (shows_nothing(driver)) {
    throw NoDisplay(std::string("no display: SDL's video driver is ") +
                    (driver != nullptr ? driver : "none"));
  }
  std::optional<SdlPresenter> window;
  try {
    SilencedStderr quiet;
    window.emplace(window_settings(options));
  } catch (const std::runtime_error& error) {
    throw NoDisplay(error.what());
  }
  int refresh_hz = window->refresh_rate();

  RealTimeMachine machine(pacing_of(options));
  machine.set_refresh_rate(refresh_hz);
  SoundOutput sound(options.mute, options.tone(), machine.clock(), machine.music_drive());

  // The demo's own time: --from and the seek keys run it on virtual time to the moment.
  TimelineMachine timeline(machine, options.fps, options.tone(), options.from.value_or(0));
  // Where the parts begin and how long the run lasts, found on virtual time beside the window.
  const std::shared_future<DemoTimeline> demo_timeline =
      survey_in_background(options.fps, machine.start_time_of_day());
  const Uint32 ended_event = SDL_RegisterEvents(1);
  ProgramThread program(timeline, [ended_event] {
    SDL_Event event{};
    event.type = ended_event;
    SDL_PushEvent(&event);
  });

  std::vector<std::uint8_t> pixels;
  FrameView view;
  // After a seek, the line that says where the demo stands, for about a second.
  PositionLineTimer position_line;
  std::string position_shown;
  std::vector<std::uint8_t> with_line;
  FirstFrameLog first_frame_log;
  bool closed = false;
  bool sound_lost = false;
  auto next_refresh = steady_clock::now();
  while (!closed && !program.ended()) {
    if (pending_interrupt() != 0) {
      closed = true;
      break;
    }
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
      switch (event.type) {
        case SDL_QUIT:
          closed = true;
          break;
        case SDL_WINDOWEVENT:
          switch (event.window.event) {
            case SDL_WINDOWEVENT_CLOSE:
              closed = true;
              break;
            case SDL_WINDOWEVENT_MOVED:
            case SDL_WINDOWEVENT_DISPLAY_CHANGED:
              refresh_hz = window->refresh_rate();
              machine.set_refresh_rate(refresh_hz);
              window->invalidate();
              break;
            default:
              window->invalidate();
              break;
          }
          break;
        case SDL_RENDER_TARGETS_RESET:
          window->invalidate();
          break;
        case SDL_AUDIODEVICEREMOVED:
          // SDL goes on calling the sound's callback at the device's pace, so the tune keeps
          // its time, unheard.
          if (sound.audible() && event.adevice.iscapture == 0 && !sound_lost) {
            sound_lost = true;
            std::fprintf(stderr,
                         "kelmori: the sound device went away; the demo plays on silently\n");
          }
          break;
        case SDL_KEYDOWN: {
          const KeyAction action = map_key(event.key.keysym, event.key.repeat != 0);
          if (action.kind == KeyAction::Kind::ToggleFullscreen) {
            window->toggle_fullscreen();
          } else if (action.kind == KeyAction::Kind::Seek) {
            // Counted before the seek: its run may reach real time before the call returns.
            const std::uint64_t arrivals = timeline.arrivals();
            if (seek_by_key(timeline, action.seek, demo_timeline.get())) {
              position_line.seek_asked(arrivals);
            }
          } else {
            machine.key_down(action);
          }
          break;
        }
        default:
          break;
      }
    }
    if (closed) break;

    const bool new_picture = machine.take_frame(pixels, view);
    if (view.pixels != nullptr && position_line.showing(timeline.arrivals(), steady_clock::now())) {
      const std::string text = position_text(timeline.position(), demo_timeline.get());
      if (new_picture || text != position_shown) {
        window->set_picture(with_position_line(view, text, with_line));
        position_shown = text;
      }
    } else if (new_picture || !position_shown.empty()) {
      window->set_picture(view);
      position_shown.clear();
    }
    window->present();
    if (new_picture) first_frame_log.presented();

    // A precise timer paces the refreshes, since vsync may not (under Xvfb it never does).
    // Where a present did wait for the display, the next refresh is timed from its return, half
    // a period before the display's next one, so the loop locks onto the display's rhythm.
    const auto period = nanoseconds(1'000'000'000 / refresh_hz);
    next_refresh = std::max(next_refresh + period, steady_clock::now() + period / 2);
    std::this_thread::sleep_until(next_refresh);
  }

  if (closed) {
    // At once: the window goes, the sound falls silent, and the program unwinds at its next
    // call.
    window->hide();
    sound.stop();
    machine.close();
  }
  const int exit_code = program.join();
  // The window goes and SDL quits as this unwinds; the process then ends by the signal.
  throw_if_interrupted();
  return exit_code;
}

}  // namespace kelmori

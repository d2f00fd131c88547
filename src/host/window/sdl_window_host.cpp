#include "host/window/sdl_window_host.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "demo/scenes.h"
#include "host/signals/interrupt.h"
#include "host/sound/sdl_audio.h"
#include "host/sound/silent_ticker.h"
#include "host/window/first_frame_log.h"
#include "host/window/sdl_keys.h"
#include "host/window/sdl_machine.h"
#include "host/window/sdl_presenter.h"
#include "runtime/runtime.h"

namespace kelmori {
namespace {

using namespace std::chrono;

void say_no_display(const char* reason) {
  std::fprintf(stderr,
               "kelmori: cannot open a window (%s); to render the demo on this machine, use "
               "--record DIR\n",
               reason);
}

WindowSettings window_settings(const Options& options) {
  WindowSettings settings;
  settings.fullscreen = options.fullscreen;
  if (options.window) settings.size = WindowSize{options.window->width, options.window->height};
  settings.fit = options.pixel_perfect ? PictureFit::PixelPerfect : PictureFit::Aspect;
  return settings;
}

// The demo's thread: runs the program on the machine and tells the window when it has ended.
class ProgramThread {
 public:
  ProgramThread(SdlMachine& machine, Uint32 ended_event)
      : m_thread([this, &machine, ended_event] { run(machine, ended_event); }) {}
  ~ProgramThread() {
    if (m_thread.joinable()) m_thread.join();
  }

  bool ended() const { return m_ended; }
  // Waits for the program's end; rethrows what escaped it.
  int join() {
    m_thread.join();
    if (m_failure) std::rethrow_exception(m_failure);
    return m_exit_code;
  }

 private:
  void run(SdlMachine& machine, Uint32 ended_event) {
    try {
      Runtime runtime(machine);
      // The sound side lets go of the player before it goes away.
      struct Detach {
        SdlMachine& machine;
        ~Detach() { machine.detach_music(); }
      } detach{machine};
      m_exit_code = runtime.run(title_sequence);
    } catch (...) {
      m_failure = std::current_exception();
    }
    m_ended = true;
    SDL_Event event{};
    event.type = ended_event;
    SDL_PushEvent(&event);
  }

  int m_exit_code = 0;
  std::exception_ptr m_failure;
  std::atomic<bool> m_ended{false};
  std::thread m_thread;
};

}  // namespace

int play_in_window(const Options& options) {
  // SIGINT, SIGTERM and SIGHUP end the window like closing it, and then the process by the
  // signal, as a shell expects; SDL's own handlers would make them a plain quit.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  InterruptGuard interrupts;
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    say_no_display(SDL_GetError());
    return 1;
  }
  struct SdlQuit {
    ~SdlQuit() { SDL_Quit(); }
  } sdl_quit;

  std::optional<SdlPresenter> window;
  try {
    window.emplace(window_settings(options));
  } catch (const std::runtime_error& error) {
    say_no_display(error.what());
    return 1;
  }
  int refresh_hz = window->refresh_rate();

  SdlMachine machine(pacing_of(options));
  machine.set_refresh_rate(refresh_hz);
  std::optional<SdlAudio> audio;
  if (!options.mute) {
    try {
      audio.emplace(options.tone(), machine.music_drive());
    } catch (const std::runtime_error& error) {
      std::fprintf(stderr, "kelmori: no sound (%s); the demo plays silently\n", error.what());
    }
  }
  // Without a device the music ticks come from a timer, so the tune still takes its time.
  std::optional<SilentTicker> silent;
  if (!audio) silent.emplace(machine.clock(), machine.music_drive());

  const Uint32 ended_event = SDL_RegisterEvents(1);
  ProgramThread program(machine, ended_event);

  std::vector<std::uint8_t> pixels;
  FrameView view;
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
          if (audio && event.adevice.iscapture == 0 && !sound_lost) {
            sound_lost = true;
            std::fprintf(stderr,
                         "kelmori: the sound device went away; the demo plays on silently\n");
          }
          break;
        case SDL_KEYDOWN: {
          const KeyAction action = map_key(event.key.keysym, event.key.repeat != 0);
          if (action.kind == KeyAction::Kind::ToggleFullscreen) {
            window->toggle_fullscreen();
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
    if (new_picture) window->set_picture(view);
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
    if (audio) audio->stop();
    machine.close();
  }
  const int exit_code = program.join();
  // The window goes and SDL quits as this unwinds; the process then ends by the signal.
  throw_if_interrupted();
  return exit_code;
}

}  // namespace kelmori

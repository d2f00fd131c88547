#include "host/terminal/terminal_host.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <future>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/session/pacing.h"
#include "host/session/first_frame_log.h"
#include "host/session/program_thread.h"
#include "host/session/real_time_machine.h"
#include "host/signals/interrupt.h"
#include "host/sound/sound_output.h"
#include "host/terminal/cell_layout.h"
#include "host/terminal/cell_picture.h"
#include "host/terminal/key_decoder.h"
#include "host/terminal/pixel_picture.h"
#include "host/terminal/screen_painter.h"
#include "host/terminal/terminal_graphics.h"
#include "host/terminal/terminal_keys.h"
#include "host/terminal/terminal_session.h"
#include "host/terminal/terminal_writer.h"
#include "host/timeline/demo_timeline.h"
#include "host/timeline/position_overlay.h"
#include "host/timeline/timeline_machine.h"

namespace kelmori {
namespace {

using namespace std::chrono;

// How often the picture is drawn anew: the machine draws its own frames at its own pace, and
// the terminal shows the newest of them at this one.
constexpr int kPresentHz = 30;
// An Esc with nothing after it for this long is the Esc key itself, not the start of a
// sequence (terminals send a sequence in one write).
constexpr auto kLoneEscape = milliseconds(40);

// The machine draws 60 frames a second, as a recording does, unless --fps says otherwise;
// the terminal has no refresh to pace it by.
Pacing terminal_pacing(const Options& options) {
  if (options.fps_given || options.fps_max) return pacing_of(options);
  return {Pacing::Kind::Fixed, options.fps};
}

// A cell's size in pixels, for pixel graphics: the terminal's own where it reports one.
std::pair<int, int> cell_pixels(const TerminalSize& size) {
  if (size.pixel_width > 0 && size.pixel_height > 0) {
    return {std::max(1, size.pixel_width / size.columns),
            std::max(1, size.pixel_height / size.rows)};
  }
  return {10, 20};
}

}  // namespace

int play_in_terminal(const Options& options) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    throw std::runtime_error(
        "playing in the terminal needs a terminal on standard input and output; to render the "
        "demo to files, use --record DIR");
  }
  const std::vector<std::string> environment = process_environment();
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0) {
    throw std::runtime_error(
        "this terminal (TERM is unset or dumb) cannot show pictures; to render the demo to "
        "files, use --record DIR");
  }
  const TerminalGraphics graphics = detect_graphics(environment);

  InterruptGuard interrupts;
  RealTimeMachine machine(terminal_pacing(options));
  SoundOutput sound(options.mute, options.tone(), machine.clock(), machine.music_drive());
  TerminalSession session;
  run_on_second_signal(&restore_terminal_in_signal_handler);
  struct Forget {
    ~Forget() { run_on_second_signal(nullptr); }
  } forget;
  TerminalWriter writer(STDOUT_FILENO);
  // The demo's own time: --from and the seek keys run it on virtual time to the moment.
  TimelineMachine timeline(machine, options.fps, options.tone(), options.from.value_or(0));
  const std::shared_future<DemoTimeline> demo_timeline =
      survey_in_background(options.fps, machine.start_time_of_day());
  ProgramThread program(timeline, {});
  // However this function is left, the program unwinds at its next call.
  struct CloseMachine {
    RealTimeMachine& machine;
    ~CloseMachine() { machine.close(); }
  } close_machine{machine};

  CellPicture cells(graphics.colours);
  ScreenPainter painter(graphics.colours);
  std::optional<PixelPicture> pixel_picture;
  if (graphics.pixels != TerminalGraphics::Pixels::Symbols) {
    pixel_picture.emplace(graphics.pixels, environment);
  }

  KeyDecoder decoder;
  std::vector<TerminalKey> keys;
  auto last_input = steady_clock::now();
  bool quit = false;
  bool hung_up = false;
  int signal = 0;

  std::vector<std::uint8_t> pixels;
  FrameView view;
  bool have_picture = false;
  bool dirty = true;
  TerminalSize size;
  CellRect where;
  std::string message;
  std::string out;
  FirstFrameLog first_frame_log;
  PositionLineTimer position_line;
  std::string position_shown;
  std::vector<std::uint8_t> with_line;
  const auto period = nanoseconds(1'000'000'000 / kPresentHz);
  auto next_present = steady_clock::now();

  while (!program.ended()) {
    signal = pending_interrupt();
    if (signal != 0 || writer.error() != 0) break;

    // Keys until the next picture is due.
    auto now = steady_clock::now();
    auto wait = duration_cast<milliseconds>(next_present - now);
    if (decoder.pending())
      wait = std::min(wait, duration_cast<milliseconds>(last_input + kLoneEscape - now));
    pollfd input{STDIN_FILENO, POLLIN, 0};
    const int ready =
        poll(&input, 1, static_cast<int>(std::max<milliseconds::rep>(wait.count(), 0)));
    now = steady_clock::now();
    if (ready > 0 && (input.revents & POLLIN) != 0) {
      char bytes[256];
      const ssize_t count = read(STDIN_FILENO, bytes, sizeof bytes);
      if (count > 0) {
        decoder.feed(std::string_view(bytes, static_cast<std::size_t>(count)), keys);
        last_input = now;
      } else if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
        hung_up = true;
      }
    } else if (ready > 0 && (input.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
      hung_up = true;
    }
    if (hung_up) break;
    if (decoder.pending() && now - last_input >= kLoneEscape) decoder.flush(keys);
    for (const TerminalKey& key : keys) {
      const TerminalAction action = map_terminal_key(key);
      if (action.quit) quit = true;
      if (quit) break;
      if (action.key.kind == KeyAction::Kind::Seek) {
        // Counted before the seek: its run may reach real time before the call returns.
        const std::uint64_t arrivals = timeline.arrivals();
        if (seek_by_key(timeline, action.key.seek, demo_timeline.get())) {
          position_line.seek_asked(arrivals);
        }
      } else {
        machine.key_down(action.key);
      }
    }
    keys.clear();
    if (quit) break;

    if (now < next_present) continue;
    next_present = std::max(next_present + period, now);
    const TerminalSize current = session.size();
    if (current != size) {
      size = current;
      where = fit_picture(size);
      painter.forget();
      dirty = true;
    }
    if (machine.take_frame(pixels, view)) {
      have_picture = true;
      dirty = true;
    }
    // After a seek, where the demo stands, over the picture for about a second.
    std::string position;
    if (have_picture && position_line.showing(timeline.arrivals(), now)) {
      position = position_text(timeline.position(), demo_timeline.get());
    }
    if (position != position_shown) {
      position_shown = position;
      dirty = true;
    }
    // In symbols the machine's 8-pixel font is unreadable: there the line goes on the bottom
    // line as text, as the break message does.
    const FrameView shown =
        position.empty() || !pixel_picture ? view : with_position_line(view, position, with_line);
    const std::string shown_message = machine.message();
    if (shown_message != message) {
      message = shown_message;
      dirty = true;
    }
    // While the last picture is still going out, this one is dropped: the newest is drawn
    // once the terminal has taken it.
    if (!dirty || !writer.idle()) continue;
    if (pixel_picture) {
      painter.compose(size.columns, size.rows, nullptr, where, message);
      painter.paint(out);
      if (have_picture) {
        const auto [cell_w, cell_h] = cell_pixels(size);
        pixel_picture->draw(shown, where, cell_w, cell_h, out);
      }
    } else {
      painter.compose(size.columns, size.rows,
                      have_picture ? &cells.draw(shown, where.columns, where.rows) : nullptr, where,
                      message.empty() ? position : message);
      painter.paint(out);
    }
    writer.write(out);
    dirty = false;
    if (have_picture) first_frame_log.presented();
  }

  // Ctrl+\, a signal, a terminal gone or failing: the program ends at once, silently.
  if (!program.ended()) {
    sound.stop();
    machine.close();
  }
  const int exit_code = program.join();
  writer.drain();
  const int write_error = writer.error();
  session.restore();
  if (write_error != 0) {
    throw std::runtime_error(std::string("cannot write to the terminal: ") +
                             std::strerror(write_error));
  }
  if (hung_up) signal = SIGHUP;
  // The process then ends by the signal, as a shell expects.
  if (signal != 0) throw Interrupted(signal);
  return exit_code;
}

}  // namespace kelmori

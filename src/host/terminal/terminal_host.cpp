// SPDX-License-Identifier: MIT
#include "host/terminal/terminal_host.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/terminal/cell_layout.h"
#include "host/terminal/graphics_choice.h"
#include "host/terminal/pixel_picture.h"
#include "host/terminal/screen_painter.h"
#include "host/terminal/symbol_screen.h"
#include "host/terminal/terminal_graphics.h"
#include "host/terminal/terminal_input.h"
#include "host/terminal/terminal_keys.h"
#include "host/terminal/terminal_session.h"
#include "host/terminal/terminal_writer.h"

namespace kelmori {
namespace {

using namespace std::chrono;

// How often the picture is drawn anew: the machine draws its own frames at its own pace, and
// the terminal shows the newest of them at this one. With --fps max the machine draws a frame
// for each one the terminal takes, up to a display's refresh.
constexpr int kPresentHz = 30;
constexpr int kMostPresentHz = 60;
// A page copy the terminal does not take holds the program no longer than two of these.
constexpr int kSlowestTerminalHz = 5;
// Pictures in pixels are big: the next goes out no sooner than the link carries this many
// bytes a second, so the keys and the rest of what goes over it still get through.
constexpr std::size_t kSixelBytesPerSecond = 400'000;
constexpr std::size_t kKittyBytesPerSecond = 800'000;
// The byte Ctrl+Z types in raw mode, where the terminal no longer makes it a stop signal.
constexpr int kCtrlZ = 0x1a;

// The machine draws 60 frames a second, as a recording does, unless --fps says otherwise;
// the terminal has no refresh to pace it by. With --fps max it draws one for each picture the
// terminal takes.
Pacing terminal_pacing(const Options& options) {
  if (options.fps_max) return {Pacing::Kind::Refresh, options.fps};
  if (options.fps_given) return pacing_of(options);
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

// The terminal's part of the session: keys from standard input, the picture drawn in cells
// or pixels on standard output by a writer of its own.
class TerminalHost : public NativeHost {
 public:
  TerminalHost(const TerminalGraphics& graphics, bool fps_max, TerminalSession& terminal,
               TerminalWriter& writer, JobControl& jobs)
      : m_terminal(terminal),
        m_writer(writer),
        m_jobs(jobs),
        m_present_hz(fps_max ? kMostPresentHz : kPresentHz),
        m_symbols(graphics),
        m_painter(graphics.colours) {
    if (graphics.pixels != TerminalGraphics::Pixels::Symbols) {
      m_pixels.emplace(graphics.pixels);
      m_pixel_rate = graphics.pixels == TerminalGraphics::Pixels::Kitty ? kKittyBytesPerSecond
                                                                        : kSixelBytesPerSecond;
    }
  }

  bool hung_up() const { return m_hung_up; }

  // Keys until `until`, a job control signal, or the terminal gone or failing.
  bool pump(RealTimeSession& session, TimePoint until) override {
    if (m_writer.error() != 0) return false;
    if (!m_input.wait(until, m_jobs.wake_fd(), m_keys)) {
      m_hung_up = true;
      return false;
    }
    for (const TerminalKey& key : m_keys) {
      if (key == TerminalKey{TerminalKey::Name::Character, kCtrlZ}) {
        // The keys after it were typed into a stopped job: they go with the terminal's input.
        m_jobs.ask_to_stop();
        break;
      }
      session.key(host_key(key));
      if (session.quit_asked()) break;
    }
    m_keys.clear();
    return true;
  }

  // While the last picture is still going out, the newest waits: it is drawn once the
  // terminal has taken that one.
  bool ready() override { return m_writer.idle(); }

  void present(RealTimeSession& session, bool changed) override {
    const TerminalSize size = m_terminal.size();
    if (size != m_size) {
      m_size = size;
      m_where = fit_picture(size);
      m_painter.forget();
      if (m_pixels) m_pixels->forget();
      changed = true;
    }
    m_dirty = m_dirty || changed;
    if (!m_dirty) return;
    const SessionView& view = session.view();
    const bool have_picture = view.picture.pixels != nullptr;
    m_shown_picture = m_shown_picture || have_picture;
    if (m_pixels) {
      const auto now = steady_clock::now();
      if (now < m_pixels_due) return;
      m_painter.compose(size.columns, size.rows, nullptr, m_where, view.message);
      m_painter.paint(m_out);
      const std::size_t before = m_out.size();
      const auto [cell_w, cell_h] = cell_pixels(size);
      if (have_picture &&
          m_pixels->draw(session.picture_with_position(), m_where, cell_w, cell_h, m_out)) {
        m_pixels_due = now + nanoseconds((m_out.size() - before) * 1'000'000'000 / m_pixel_rate);
      }
    } else {
      // In symbols the position goes on the bottom line as a text bar, as the break message
      // does.
      const std::string line =
          view.message.empty() ? session.position_bar(size.columns) : view.message;
      if (have_picture) {
        const SymbolScreen::Drawn drawn = m_symbols.draw(view.picture, size, m_where);
        m_painter.compose(size.columns, size.rows, drawn.cells, drawn.where, line);
      } else {
        m_painter.compose(size.columns, size.rows, nullptr, m_where, line);
      }
      m_painter.paint(m_out);
    }
    if (!m_out.empty()) m_writer.write(m_out);
    m_dirty = false;
  }

  TimePoint next_present(TimePoint due, TimePoint now) override {
    // The program's first picture goes as soon as there is one. A present the terminal is not
    // ready for (still taking the last picture) is tried again at the next.
    if (!m_shown_picture) return now + milliseconds(1);
    return std::max(due + nanoseconds(1'000'000'000 / m_present_hz), now);
  }

  void stopping() override {
    leave();
    m_terminal.restore();
  }

  // Everything is drawn anew, at the size the terminal has now.
  void continued() override {
    m_terminal.take_back();
    m_size = {};
    m_dirty = true;
  }

  // What is being written goes out, and a picture the terminal keeps apart from the text goes.
  void leave() {
    m_writer.drain();
    if (!m_pixels) return;
    std::string removal;
    m_pixels->append_removal(removal);
    if (removal.empty()) return;
    m_writer.write(removal);
    m_writer.drain();
  }

 private:
  TerminalSession& m_terminal;
  TerminalWriter& m_writer;
  JobControl& m_jobs;
  const int m_present_hz;
  TerminalInput m_input;
  std::vector<TerminalKey> m_keys;
  bool m_hung_up = false;

  SymbolScreen m_symbols;
  ScreenPainter m_painter;
  std::optional<PixelPicture> m_pixels;
  std::size_t m_pixel_rate = kSixelBytesPerSecond;
  TimePoint m_pixels_due{};  // the next picture in pixels goes no sooner
  TerminalSize m_size;
  CellRect m_where;
  bool m_dirty = true;
  bool m_shown_picture = false;  // the program's first picture has gone out
  std::string m_out;
};

}  // namespace

int play_in_terminal(const Options& options, RealTimeStart start) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    throw std::runtime_error(
        "playing in the terminal needs a terminal on standard input and output; to render the "
        "demo to files, use --record DIR");
  }
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0) {
    throw std::runtime_error(
        "this terminal (TERM is unset or dumb) cannot show pictures; to render the demo to "
        "files, use --record DIR");
  }
  const TerminalGraphics graphics = choose_graphics(options, process_environment(), {});

  // The first picture does not wait for the sound device, which may take a tenth of a second
  // to be found missing.
  NativeSession native(options, terminal_pacing(options), std::move(start), SoundOpening::Beside);
  native.set_refresh_rate(kSlowestTerminalHz);
  // Said once the terminal is given back, however the run ends: on its screen it would be
  // drawn over the picture.
  struct SayNotice {
    NativeSession& native;
    ~SayNotice() {
      const std::string notice = native.sound_notice();
      if (!notice.empty()) std::fprintf(stderr, "%s\n", notice.c_str());
    }
  } say_notice{native};
  TerminalSession terminal;
  run_on_second_signal(&restore_terminal_in_signal_handler);
  struct Forget {
    ~Forget() { run_on_second_signal(nullptr); }
  } forget;
  TerminalWriter writer(STDOUT_FILENO);
  TerminalHost host(graphics, options.fps_max, terminal, writer, native.jobs());
  // Ctrl+\, a signal, a terminal gone or failing: the program ends at once, silently.
  const int exit_code = native.play(host);
  if (!host.hung_up()) host.leave();
  const int write_error = writer.error();
  terminal.restore();
  if (write_error != 0) {
    throw std::runtime_error(std::string("cannot write to the terminal: ") +
                             std::strerror(write_error));
  }
  // The process then ends by the signal, as a shell expects.
  if (host.hung_up()) throw Interrupted(SIGHUP);
  return exit_code;
}

}  // namespace kelmori

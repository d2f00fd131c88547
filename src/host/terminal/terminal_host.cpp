#include "host/terminal/terminal_host.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/terminal/cell_layout.h"
#include "host/terminal/key_decoder.h"
#include "host/terminal/pixel_picture.h"
#include "host/terminal/screen_painter.h"
#include "host/terminal/symbol_screen.h"
#include "host/terminal/terminal_graphics.h"
#include "host/terminal/terminal_keys.h"
#include "host/terminal/terminal_session.h"
#include "host/terminal/terminal_writer.h"

namespace kelmori {
namespace {

using namespace std::chrono;

// How often the picture is drawn anew: the machine draws its own frames at its own pace, and
// the terminal shows the newest of them at this one.
constexpr int kPresentHz = 30;
// An Esc with nothing after it for this long is the Esc key itself, not the start of a
// sequence (terminals send a sequence in one write, but a slow link may split it). ESCDELAY, in
// milliseconds, sets it as for curses programs.
constexpr auto kLoneEscape = milliseconds(100);
// The rest of a sequence that comes after its Esc was taken alone, within this many times the
// wait for a lone Esc, is dropped rather than read as keys.
constexpr int kLateTailFactor = 5;
// The byte Ctrl+Z types in raw mode, where the terminal no longer makes it a stop signal.
constexpr int kCtrlZ = 0x1a;

milliseconds lone_escape_wait() {
  const char* text = std::getenv("ESCDELAY");
  if (text == nullptr || *text == '\0') return kLoneEscape;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (*end != '\0' || value < 1 || value > 10'000) return kLoneEscape;
  return milliseconds(value);
}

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

// The terminal's part of the session: keys from standard input, the picture drawn in cells
// or pixels on standard output by a writer of its own.
class TerminalHost : public NativeHost {
 public:
  TerminalHost(const TerminalGraphics& graphics, const std::vector<std::string>& environment,
               TerminalSession& terminal, TerminalWriter& writer, JobControl& jobs)
      : m_terminal(terminal),
        m_writer(writer),
        m_jobs(jobs),
        m_symbols(graphics),
        m_painter(graphics.colours) {
    if (graphics.pixels != TerminalGraphics::Pixels::Symbols) {
      m_pixel_picture.emplace(graphics.pixels, environment);
    }
  }

  bool hung_up() const { return m_hung_up; }

  // Keys until `until`, a job control signal, or the terminal gone or failing.
  bool pump(RealTimeSession& session, TimePoint until) override {
    if (m_writer.error() != 0) return false;
    auto now = steady_clock::now();
    auto wait = duration_cast<milliseconds>(until - now);
    if (m_decoder.pending()) {
      wait = std::min(wait, duration_cast<milliseconds>(m_last_input + m_lone_escape - now));
    }
    pollfd polled[2] = {{STDIN_FILENO, POLLIN, 0}, {m_jobs.wake_fd(), POLLIN, 0}};
    const int ready =
        poll(polled, 2, static_cast<int>(std::max<milliseconds::rep>(wait.count(), 0)));
    now = steady_clock::now();
    const pollfd& input = polled[0];
    if (ready > 0 && (input.revents & POLLIN) != 0) {
      char bytes[256];
      const ssize_t count = read(STDIN_FILENO, bytes, sizeof bytes);
      if (count > 0) {
        if (m_decoder.tail_may_follow() && now - m_last_input > m_lone_escape * kLateTailFactor) {
          m_decoder.tail_over();
        }
        m_decoder.feed(std::string_view(bytes, static_cast<std::size_t>(count)), m_keys);
        m_last_input = now;
      } else if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
        m_hung_up = true;
      }
    } else if (ready > 0 && (input.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
      m_hung_up = true;
    }
    if (m_hung_up) return false;
    if (m_decoder.pending() && now - m_last_input >= m_lone_escape) m_decoder.flush(m_keys);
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

  void stopping() override {
    m_writer.drain();
    m_terminal.restore();
  }

  // Everything is drawn anew, at the size the terminal has now.
  void continued() override {
    m_terminal.take_back();
    m_size = {};
    m_dirty = true;
  }

  void present(RealTimeSession& session, bool changed) override {
    const TerminalSize size = m_terminal.size();
    if (size != m_size) {
      m_size = size;
      m_where = fit_picture(size);
      m_painter.forget();
      changed = true;
    }
    m_dirty = m_dirty || changed;
    // While the last picture is still going out, this one is dropped: the newest is drawn
    // once the terminal has taken it.
    if (!m_dirty || !m_writer.idle()) return;
    const SessionView& view = session.view();
    const bool have_picture = view.picture.pixels != nullptr;
    if (m_pixel_picture) {
      m_painter.compose(size.columns, size.rows, nullptr, m_where, view.message);
      m_painter.paint(m_out);
      if (have_picture) {
        const auto [cell_w, cell_h] = cell_pixels(size);
        m_pixel_picture->draw(session.picture_with_position(), m_where, cell_w, cell_h, m_out);
      }
    } else {
      // In symbols the position goes on the bottom line as text, as the break message does.
      const std::string& line = view.message.empty() ? view.position : view.message;
      if (have_picture) {
        const SymbolScreen::Drawn drawn = m_symbols.draw(view.picture, size, m_where);
        m_painter.compose(size.columns, size.rows, drawn.cells, drawn.where, line);
      } else {
        m_painter.compose(size.columns, size.rows, nullptr, m_where, line);
      }
      m_painter.paint(m_out);
    }
    m_writer.write(m_out);
    m_dirty = false;
  }

  TimePoint next_present(TimePoint due, TimePoint now) override {
    return std::max(due + nanoseconds(1'000'000'000 / kPresentHz), now);
  }

 private:
  TerminalSession& m_terminal;
  TerminalWriter& m_writer;
  JobControl& m_jobs;
  const milliseconds m_lone_escape = lone_escape_wait();
  KeyDecoder m_decoder;
  std::vector<TerminalKey> m_keys;
  TimePoint m_last_input = steady_clock::now();
  bool m_hung_up = false;

  SymbolScreen m_symbols;
  ScreenPainter m_painter;
  std::optional<PixelPicture> m_pixel_picture;
  TerminalSize m_size;
  CellRect m_where;
  bool m_dirty = true;
  std::string m_out;
};

}  // namespace

int play_in_terminal(const Options& options, RealTimeStart start) {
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

  // The first picture does not wait for the sound device, which may take a tenth of a second
  // to be found missing.
  NativeSession native(options, terminal_pacing(options), std::move(start), SoundOpening::Beside);
  TerminalSession terminal;
  run_on_second_signal(&restore_terminal_in_signal_handler);
  struct Forget {
    ~Forget() { run_on_second_signal(nullptr); }
  } forget;
  TerminalWriter writer(STDOUT_FILENO);
  TerminalHost host(graphics, environment, terminal, writer, native.jobs());
  // Ctrl+\, a signal, a terminal gone or failing: the program ends at once, silently.
  const int exit_code = native.play(host);
  writer.drain();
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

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
#include "host/terminal/reply_pacing.h"
#include "host/terminal/screen_painter.h"
#include "host/terminal/symbol_screen.h"
#include "host/terminal/terminal_graphics.h"
#include "host/terminal/terminal_input.h"
#include "host/terminal/terminal_probe.h"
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
// How long the terminal is given to say what it shows, at the start.
constexpr auto kProbeWait = milliseconds(500);
// At the end and before a stop: how long the last picture and the answers still to come are
// waited for, so that the picture is whole and no answer reaches the shell; after Ctrl+\ or a
// signal, only the answers. A terminal that takes nothing is given back without them.
constexpr auto kLastPictureWait = milliseconds(600);
constexpr auto kAnswersWait = milliseconds(150);
// A terminal that has taken nothing for this long is taken to be stalled.
constexpr auto kStalled = milliseconds(150);

// The machine draws 60 frames a second, as a recording does, unless --fps says otherwise;
// the terminal has no refresh to pace it by. With --fps max it draws one for each picture the
// terminal takes.
Pacing terminal_pacing(const Options& options) {
  if (options.fps_max) return {Pacing::Kind::Refresh, options.fps};
  if (options.fps_given) return pacing_of(options);
  return {Pacing::Kind::Fixed, options.fps};
}

// The terminal's part of the session: keys from standard input, the picture drawn in cells
// or pixels on the terminal by a writer of its own, paced on the terminal's answers.
class TerminalHost : public NativeHost {
 public:
  TerminalHost(const TerminalGraphics& graphics, bool fps_max, bool answering,
               TerminalSession& terminal, TerminalWriter& writer, TerminalInput& input,
               std::vector<HostKey> early_keys, JobControl& jobs)
      : m_terminal(terminal),
        m_writer(writer),
        m_jobs(jobs),
        m_present_hz(fps_max ? kMostPresentHz : kPresentHz),
        m_input(input),
        m_keys(std::move(early_keys)),
        m_pacing(answering),
        m_symbols(graphics),
        m_painter(graphics.colours) {
    if (graphics.pixels != TerminalGraphics::Pixels::Symbols) {
      m_pixels.emplace(graphics.pixels);
      m_pixel_rate = graphics.pixels == TerminalGraphics::Pixels::Kitty ? kKittyBytesPerSecond
                                                                        : kSixelBytesPerSecond;
    }
  }

  bool hung_up() const { return m_hung_up; }

  // The colours the picture is drawn in: sharp or a mono look (the terminal's cells show no
  // scan lines, so the `c` key passes crt by).
  void set_look(Look look) {
    m_look = look;
    m_symbols.set_look(look);
    if (m_pixels) m_pixels->set_look(look);
    m_painter.forget();
    m_dirty = true;
  }

  // Keys until `until`, a job control signal, or the terminal gone or failing.
  bool pump(RealTimeSession& session, TimePoint until) override {
    if (m_writer.error() != 0) return false;
    // Keys typed while the terminal was asked what it shows come first.
    if (m_keys.empty() && !m_input.wait(until, m_jobs.wake_fd(), m_keys, m_replies)) {
      m_hung_up = true;
      return false;
    }
    take_replies();
    for (const HostKey& key : m_keys) {
      const KeyAction action = session.key(key, KeyHost::Terminal);
      if (action.kind == KeyAction::Kind::StopAsJob) {
        // The keys after it were typed into a stopped job: they go with the terminal's input.
        m_jobs.ask_to_stop();
        break;
      }
      if (action.kind == KeyAction::Kind::NextLook) {
        Look next = next_look(m_look);
        if (!look_parameters(next).mono && next != Look::Sharp) next = next_look(next);
        set_look(next);
      }
      if (session.quit_asked()) break;
    }
    m_keys.clear();
    return true;
  }

  // While the last picture is still going out, or the terminal has yet to answer for more
  // than the budget, the newest waits.
  bool ready() override { return m_writer.idle() && m_pacing.ready(steady_clock::now()); }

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
    // The break message, or where the demo stands as a text bar, on the bottom line below the
    // picture.
    const std::string line =
        view.message.empty() ? session.position_bar(size.columns) : view.message;
    if (m_pixels) {
      const auto now = steady_clock::now();
      if (now < m_pixels_due) return;
      m_painter.compose(size.columns, size.rows, nullptr, m_where, line);
      m_painter.paint(m_out);
      const std::size_t before = m_out.size();
      const CellPixels cell = cell_pixels(size);
      if (have_picture && m_pixels->draw(view.picture, m_where, cell.width, cell.height, m_out)) {
        m_pixels_due = now + nanoseconds((m_out.size() - before) * 1'000'000'000 / m_pixel_rate);
      }
    } else {
      if (have_picture) {
        const SymbolScreen::Drawn drawn = m_symbols.draw(view.picture, size, m_where);
        m_painter.compose(size.columns, size.rows, drawn.cells, drawn.where, line);
      } else {
        m_painter.compose(size.columns, size.rows, nullptr, m_where, line);
      }
      m_painter.paint(m_out);
    }
    if (!m_out.empty()) {
      m_out += kAttributesQuery;
      m_pacing.asked(steady_clock::now());
      m_writer.write(m_out);
    }
    m_dirty = false;
  }

  TimePoint next_present(TimePoint due, TimePoint now) override {
    // The program's first picture goes as soon as there is one. A present the terminal is not
    // ready for (still taking the last picture) is tried again at the next.
    if (!m_shown_picture) return now + milliseconds(1);
    return std::max(due + nanoseconds(1'000'000'000 / m_present_hz), now);
  }

  // The program ends at once: what is left of the picture going out is dropped.
  void closing() override {
    m_writer.abandon();
    m_closing = true;
  }

  void stopping() override {
    leave();
    m_terminal.restore();
  }

  // Everything is drawn anew, at the size the terminal has now. The answers that were on
  // their way were dropped with the terminal's input.
  void continued() override {
    m_terminal.take_back();
    m_pacing.forget();
    m_size = {};
    m_dirty = true;
  }

  // What is being written goes out, with a bounded wait, the answers still to come are read,
  // and a picture the terminal keeps apart from the text goes.
  void leave() {
    const auto deadline = steady_clock::now() + (m_closing ? kAnswersWait : kLastPictureWait);
    // A terminal that takes nothing gives no answers either.
    const bool taking = m_writer.finish(deadline, kStalled);
    std::vector<HostKey> ignored;
    while (taking && !m_pacing.settled() && steady_clock::now() < deadline) {
      if (!m_input.wait(deadline, -1, ignored, m_replies)) break;
      take_replies();
    }
    if (!m_pixels) return;
    std::string removal;
    m_pixels->append_removal(removal);
    if (removal.empty()) return;
    m_writer.write(removal);
    m_writer.finish(steady_clock::now() + kAnswersWait, kStalled);
  }

 private:
  // The terminal's answers, taken out of its input: each pays for a picture.
  void take_replies() {
    const auto now = steady_clock::now();
    for (const TerminalReply& reply : m_replies) {
      if (reply.kind == TerminalReply::Kind::Attributes) m_pacing.answered(now);
    }
    m_replies.clear();
  }

  TerminalSession& m_terminal;
  TerminalWriter& m_writer;
  JobControl& m_jobs;
  const int m_present_hz;
  TerminalInput& m_input;
  std::vector<HostKey> m_keys;
  std::vector<TerminalReply> m_replies;
  ReplyPacing m_pacing;
  bool m_hung_up = false;
  bool m_closing = false;

  SymbolScreen m_symbols;
  ScreenPainter m_painter;
  std::optional<PixelPicture> m_pixels;
  std::size_t m_pixel_rate = kSixelBytesPerSecond;
  TimePoint m_pixels_due{};  // the next picture in pixels goes no sooner
  TerminalSize m_size;
  CellRect m_where;
  bool m_dirty = true;
  Look m_look = Look::Sharp;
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

  // The first picture does not wait for the sound device, which may take a tenth of a second
  // to be found missing.
  NativeSession native(options, terminal_pacing(options), std::move(start), SoundOpening::Beside);
  native.set_refresh_rate(kSlowestTerminalHz);
  native.keep_stderr_lines();
  // Said once the terminal is given back, however the run ends: on its screen it would be
  // drawn over the picture.
  struct SayNotice {
    NativeSession& native;
    ~SayNotice() {
      const std::string notice = native.sound_notice();
      if (!notice.empty()) std::fprintf(stderr, "%s\n", notice.c_str());
      for (const std::string& line : native.kept_stderr_lines()) {
        std::fprintf(stderr, "%s\n", line.c_str());
      }
    }
  } say_notice{native};
  TerminalSession terminal;
  run_on_second_signal(&restore_terminal_in_signal_handler);
  struct Forget {
    ~Forget() { run_on_second_signal(nullptr); }
  } forget;
  TerminalWriter writer(terminal.output());
  TerminalInput input;
  std::vector<HostKey> early_keys;
  const TerminalAnswers answers =
      probe_terminal(writer, input, steady_clock::now() + kProbeWait, early_keys);
  const TerminalGraphics graphics = choose_graphics(options, process_environment(), answers);
  TerminalHost host(graphics, options.fps_max, answers.answered, terminal, writer, input,
                    std::move(early_keys), native.jobs());
  host.set_look(options.look);
  // Ctrl+\, a signal, a terminal gone or failing: the program ends at once, silently.
  int exit_code = 0;
  try {
    exit_code = native.play(host);
  } catch (const Interrupted&) {
    host.leave();
    throw;
  }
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

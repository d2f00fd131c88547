// SPDX-License-Identifier: MIT
#include "runtime/runtime.h"

#include "runtime/clock.h"
#include "runtime/numeric.h"
#include "runtime/program_end.h"

namespace kelmori {
namespace {

constexpr std::string_view kBreakMessage = "*Break*";
constexpr std::string_view kPrompt = "Hit any key to return to system";

}  // namespace

Runtime::Runtime(Machine& machine) : m_machine(machine) {
  m_machine.attach_music(m_music);
}

Runtime::Runtime(Machine& machine, const PartState& state) : Runtime(machine) {
  m_display.restore(state.display);
  m_random.restore(state.random);
}

std::optional<Runtime::PartState> Runtime::part_state() const {
  if (!m_music.as_new()) return std::nullopt;
  return PartState{.display = m_display.snapshot(), .random = m_random.state()};
}

int Runtime::run(const std::function<void(Runtime&)>& program) {
  try {
    try {
      program(*this);
      end_program();
    } catch (const RuntimeError& error) {
      // The error decides the exit code, also when the host goes away during its prompt.
      try {
        report(error.what());
        restore_machine();
      } catch (const ProgramEnd&) {
        m_music.stop();
      }
      return 1;
    }
  } catch (const ProgramEnd& end) {
    m_finished = end.reason() == ProgramEnd::Reason::Finished;
    if (end.reason() == ProgramEnd::Reason::HostClosed) {
      // The host is going away: silence the tone, but show nothing more.
      m_music.stop();
    }
    return end.exit_code();
  }
}

// ---- Display statements --------------------------------------------------------------------

void Runtime::clear_screen() {
  break_check();
  m_display.clear_screen();
  show_if_on_view();
}

void Runtime::select_screen_mode(int mode, std::optional<int> /*colour_switch*/,
                                 std::optional<int> work_page, std::optional<int> shown_page) {
  break_check();
  m_display.select_screen_mode(mode, work_page, shown_page);
  show();
}

void Runtime::line(float x1, float y1, float x2, float y2, int colour) {
  break_check();
  m_display.line(round_to_int16(x1), round_to_int16(y1), round_to_int16(x2), round_to_int16(y2),
                 colour);
  show_if_on_view();
}

void Runtime::filled_box(float x1, float y1, float x2, float y2, int colour) {
  break_check();
  m_display.filled_box(round_to_int16(x1), round_to_int16(y1), round_to_int16(x2),
                       round_to_int16(y2), colour);
  show_if_on_view();
}

void Runtime::flood_fill(float x, float y, int paint, std::optional<int> border) {
  break_check();
  m_display.flood_fill(round_to_int16(x), round_to_int16(y), paint, border);
  show_if_on_view();
}

void Runtime::page_copy(int source, int destination) {
  break_check();
  m_display.page_copy(source, destination);
  m_machine.show(m_display.shown(), true);
}

void Runtime::set_text_cursor(int row, int column) {
  break_check();
  m_display.set_text_cursor(row, column);
}

void Runtime::print_line(std::string_view text, bool line_end) {
  break_check();
  m_display.print_line(text, line_end);
  show_if_on_view();
}

void Runtime::show_if_on_view() {
  if (m_display.work_page() == m_display.shown_page()) show();
}

void Runtime::show() {
  m_machine.show(m_display.shown(), false);
}

// ---- Clock, random generator, pause, music -------------------------------------------------

float Runtime::clock() {
  break_check();
  return clock_seconds(m_machine.start_time_of_day() + m_machine.system_ticks());
}

float Runtime::random() {
  break_check();
  return m_random.next();
}

void Runtime::pause(std::int32_t seconds) {
  break_check();
  const std::int64_t ticks = pause_ticks(seconds);
  if (ticks == 0) {
    // No time given: the pause waits for a key alone.
    while (m_machine.wait([] { return false; }, WakeOn::Key) == Woken::Control) break_check();
    return;
  }
  // Counting starts at the next tick, so the pause lasts between ticks - 1 and ticks ticks.
  // A key ends it and stays in the keyboard buffer.
  const std::int64_t end = m_machine.system_ticks() + ticks;
  const auto time_is_up = [&] { return m_machine.system_ticks() >= end; };
  while (m_machine.wait(time_is_up, WakeOn::DoneOrKey) == Woken::Control) break_check();
}

void Runtime::play(std::string_view music) {
  break_check();
  // The whole string is parsed before anything is queued, so a rejected string plays nothing.
  const ParsedMusic parsed = parse_music_string(music, m_music.settings());
  m_music.settings() = parsed.settings;
  const auto wait_for = [&](const std::function<bool()>& done) {
    while (m_machine.wait(done, WakeOn::Done) == Woken::Control) break_check();
  };
  for (const MusicEntry& entry : parsed.entries) {
    while (!m_music.enqueue(entry)) {
      // A full queue starts the sound; the call waits for room.
      m_music.start();
      wait_for([&] { return !m_music.full(); });
    }
  }
  m_music.start();
  wait_for([&] { return m_music.foreground_may_return(); });
}

// ---- Break check and the end of the program ------------------------------------------------

void Runtime::act_on(Control control) {
  switch (control) {
    case Control::None:
      return;
    case Control::Pause:
      // Suspended until another key, which is taken; the break key still breaks.
      for (;;) {
        if (m_machine.wait([] { return false; }, WakeOn::Key) == Woken::Key) {
          m_machine.read_key();
          return;
        }
        const Control next = m_machine.take_control();
        if (next == Control::Pause) return;
        if (next == Control::Break) break;
      }
      [[fallthrough]];
    case Control::Break:
      report(kBreakMessage);
      restore_machine();
      throw ProgramEnd(ProgramEnd::Reason::Break, 0);
  }
}

void Runtime::end_program() {
  restore_machine();
  throw ProgramEnd(ProgramEnd::Reason::Finished, 0);
}

void Runtime::report(std::string_view message) {
  // The message goes on the page on view, on a line of its own.
  if (m_display.cursor_column() != 1) m_display.print_line_on_shown_page("", true);
  m_display.print_line_on_shown_page(message, true);
  m_display.print_line_on_shown_page(kPrompt, false);
  show();
  m_machine.message_shown(message, kPrompt);
  m_machine.flush_keys();
  wait_for_key();
}

void Runtime::wait_for_key() {
  // Any key answers the prompt, the break and pause keys included.
  if (m_machine.wait([] { return false; }, WakeOn::Key) == Woken::Key) {
    m_machine.read_key();
  } else {
    m_machine.take_control();
  }
}

void Runtime::restore_machine() {
  m_music.stop();
  m_display.select_screen_mode(kTextMode);
  show();
}

}  // namespace kelmori

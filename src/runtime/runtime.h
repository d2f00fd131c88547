// SPDX-License-Identifier: MIT
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "runtime/display.h"
#include "runtime/machine.h"
#include "runtime/music_player.h"
#include "runtime/random_generator.h"

namespace kelmori {

// The services the demo's statements call: display, clock, random generator, pause and music,
// on one Machine. Every statement runs the break check first, so the break key ends the
// program between any two statements.
class Runtime {
 public:
  // A part of the program: a procedure that goes on into the next part and never returns.
  using Part = void (*)(Runtime&);
  // The runtime's state where a part begins, before its first statement: what a run needs to
  // begin there and go on exactly as the whole program would. Only a part that begins before
  // any music has such a state (the note queue is not kept).
  struct PartState {
    Display::Snapshot display;
    std::uint32_t random = RandomGenerator::kStartState;
  };
  // Sees each part begin, with the runtime as it stands there.
  using PartWatcher = std::function<void(Part part, const Runtime& runtime)>;

  explicit Runtime(Machine& machine);
  // A runtime that begins where a part of another run began.
  Runtime(Machine& machine, const PartState& state);

  // Runs a program from its start to its end and returns the exit code: 0 after the normal
  // end and after a break, 1 after a run-time error.
  int run(const std::function<void(Runtime&)>& program);
  // Whether the last run came to the program's own end (not a break, an error or the host's).
  bool finished() const { return m_finished; }

  // Display statements.
  void clear_screen();
  void select_screen_mode(int mode, std::optional<int> colour_switch = {},
                          std::optional<int> work_page = {}, std::optional<int> shown_page = {});
  void line(float x1, float y1, float x2, float y2, int colour = Display::kForeground);
  void filled_box(float x1, float y1, float x2, float y2, int colour = Display::kForeground);
  void flood_fill(float x, float y, int paint = Display::kForeground,
                  std::optional<int> border = {});
  void page_copy(int source, int destination);
  void set_text_cursor(int row, int column);
  void print_line(std::string_view text, bool line_end = true);

  // Clock, random generator, pause, music.
  float clock();
  float random();
  void pause(std::int32_t seconds);
  void play(std::string_view music);

  // The program goes on into its next part.
  void next_part(Part part) {
    if (m_part_watcher) m_part_watcher(part, *this);
    part(*this);
  }
  void watch_parts(PartWatcher watcher) { m_part_watcher = std::move(watcher); }
  // The state to begin a part from, here at its start; nothing once music has been played.
  std::optional<PartState> part_state() const;

  // Ends the program normally: sound off, start-up text mode, exit code 0.
  [[noreturn]] void end_program();
  // Acts on the break and pause keys. Every statement pays for it, so asking the machine is
  // inline and acting on a request is not.
  void break_check() {
    const Control control = m_machine.take_control();
    if (control != Control::None) [[unlikely]]
      act_on(control);
  }

  const Display& display() const { return m_display; }
  Machine& machine() { return m_machine; }

 private:
  // The break or the pause that the break check found.
  void act_on(Control control);
  // Shows the page on view when a statement may have changed it.
  void show_if_on_view();
  void show();
  // Prints a message on the page on view, prompts and waits for a key.
  void report(std::string_view message);
  // Restores the start-up text mode and silences the tone.
  void restore_machine();
  // Waits for a key going down, acting on control requests meanwhile.
  void wait_for_key();

  Machine& m_machine;
  bool m_finished = false;
  Display m_display;
  RandomGenerator m_random;
  MusicPlayer m_music;
  PartWatcher m_part_watcher;
};

}  // namespace kelmori

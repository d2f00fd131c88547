// SPDX-License-Identifier: MIT
#pragma once
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/session/frame_slot.h"
#include "host/session/key_action.h"
#include "host/session/key_buffer.h"
#include "host/session/pacing.h"
#include "host/session/program_sleep.h"
#include "host/sound/music_drive.h"
#include "host/sound/tick_clock.h"
#include "host/timeline/resumable_machine.h"

namespace kelmori {

// The machine on real time of every real-time host, shared by the program's side (the Machine
// calls) and the host's side (keys, pictures, closing). The clock follows the host's steady
// clock from program start, or the music ticks while music plays. Waits sleep through
// `ProgramSleep` until the system tick, a music tick, a key or the host wakes them. Once the
// host closes, the program's next call throws ProgramEnd (HostClosed), so it unwinds at once.
class RealTimeMachine : public ResumableMachine {
 public:
  struct Settings {
    Pacing pacing{};
    // The time of day at program start, in system ticks since midnight.
    std::int64_t start_time_of_day = 0;
    // The host's steady clock: a page's stands still while the tab is hidden.
    TickClock::SteadyNow steady_now = &TickClock::SteadyClock::now;
    // How fast the demo plays from the start (a seek's hand-over says so from then on), and
    // the frames a second of its own time it draws at any speed but 1 with refresh pacing.
    PlaySpeed speed{};
    int fps = 60;
  };
  RealTimeMachine(const Settings& settings, ProgramSleep& sleep);

  // The program's side.
  std::int64_t start_time_of_day() override { return m_start_time_of_day; }
  std::int64_t system_ticks() override;
  Control take_control() override;
  std::optional<int> read_key() override;
  void flush_keys() override;
  Woken wait(const std::function<bool()>& done, WakeOn wake) override;
  void show(const FrameView& view, bool page_copy) override;
  void attach_music(MusicPlayer& player) override { m_drive.attach(&player); }
  void message_shown(std::string_view message, std::string_view prompt) override;
  void detach_music() override { m_drive.attach(nullptr); }

  // The timeline's side.
  std::int64_t now() override { return m_clock.counts(); }
  void cut_short() override;
  void resume(const Handover& handover) override;
  // Called once, at the next hand-over, before real time takes over: a page that ran the demo
  // to its moment before the gesture waits for it there.
  void before_real_time(std::function<void()> wait) { m_before_real_time = std::move(wait); }

  // The host's side.
  void key_down(const KeyAction& action);
  // The host closed: the program ends at its next call.
  void close();
  // Copies the newest picture, and the moment of the program's time it shows, if it changed
  // since the last call; a page copy waiting for its frame slot (refresh pacing) goes on.
  bool take_frame(std::vector<std::uint8_t>& pixels, FrameView& view,
                  std::int64_t* moment = nullptr);
  // The newest picture, for a test to look at; valid while the program does not run.
  FrameView newest_frame();
  // The message the program shows with its prompt, as one line; empty while there is none.
  std::string message();
  // Refresh pacing's fallback when the host stops taking frames (hidden, minimised).
  void set_refresh_rate(int hz);
  // Page copies the program made.
  std::uint64_t page_copies();

  TickClock& clock() { return m_clock; }
  MusicDrive& music_drive() { return m_drive; }

 private:
  // Something happened that a wait may be waiting for.
  void wake();
  // After a music tick, on the sound's side: the pending wait's condition is looked at there
  // and then, since the sound makes its ticks in bursts (a device buffer at a time) and a
  // condition may hold for one tick only (the foreground play's: the last tick of a note).
  void after_music_tick();
  void throw_if_closed() const;
  // A page copy waits until `until`, or until `over` holds.
  void wait_for_slot(std::unique_lock<std::mutex>& lock, ProgramSleep::TimePoint until,
                     const std::function<bool()>& over);

  // A page copy at a speed other than 1 waits for the next slot of the demo's own time.
  void wait_for_demo_slot(std::unique_lock<std::mutex>& lock);

  const Pacing m_pacing;
  const int m_fps;
  PlaySpeed m_speed;
  ProgramSleep& m_sleep;
  TickClock m_clock;
  MusicDrive m_drive;
  const std::int64_t m_start_time_of_day;
  std::function<void()> m_before_real_time;

  std::mutex m_mutex;
  std::uint64_t m_events = 0;  // counts everything a wait may be waiting for
  bool m_closed = false;
  bool m_cut_short = false;  // no waiting until the timeline resumes
  KeyBuffer m_keys;
  FrameSlot m_frames;
  std::uint64_t m_page_copies = 0;
  // The moment of the next picture shown, where a hand-over left the program to draw it.
  std::optional<std::int64_t> m_next_drawn_at;
  ProgramSleep::TimePoint m_last_copy{};  // on the steady clock, for fixed pacing
  int m_refresh_hz = 60;
  // The condition of the wait in progress, and whether it held after a music tick.
  const std::function<bool()>* m_waiting_for = nullptr;
  bool m_done_after_tick = false;
  std::string m_message;
};

}  // namespace kelmori

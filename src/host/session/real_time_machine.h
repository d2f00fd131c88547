#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "host/session/key_action.h"
#include "host/session/pacing.h"
#include "host/sound/music_drive.h"
#include "host/sound/tick_clock.h"
#include "host/timeline/seekable_machine.h"

namespace kelmori {

// The machine on real time, shared by the program's thread (the Machine calls) and the window's
// thread (keys, frames, closing). The clock follows a steady clock from program start, or the
// music ticks while music plays; the time of day is the local one at start. Waits sleep on a
// condition variable that the system tick, the music ticks, keys and the window wake. Once the
// window closes, the program's next call throws ProgramEnd (HostClosed), so it unwinds at once.
class RealTimeMachine : public SeekableMachine {
 public:
  explicit RealTimeMachine(Pacing pacing);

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

  // The window's side.
  void key_down(const KeyAction& action);
  // The window closed: the program ends at its next call.
  void close();
  // Copies the newest picture if it changed since the last call; a page copy waiting for its
  // frame slot (refresh pacing) goes on.
  bool take_frame(std::vector<std::uint8_t>& pixels, FrameView& view);
  // The message the program shows with its prompt, as one line; empty while there is none.
  std::string message();
  // Refresh pacing's fallback when the window stops taking frames (hidden, minimised).
  void set_refresh_rate(int hz);

  TickClock& clock() { return m_clock; }
  MusicDrive& music_drive() { return m_drive; }

 private:
  // Something happened that a wait may be waiting for.
  void wake();
  // After a music tick, on the sound's thread: the pending wait's condition is looked at there
  // and then, since the sound makes its ticks in bursts (a device buffer at a time) and a
  // condition may hold for one tick only (the foreground play's: the last tick of a note).
  void after_music_tick();
  void throw_if_closed() const;

  const Pacing m_pacing;
  TickClock m_clock;
  MusicDrive m_drive;
  std::int64_t m_start_time_of_day;

  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::uint64_t m_events = 0;  // counts everything a wait may be waiting for
  bool m_closed = false;
  bool m_cut_short = false;  // no waiting until the timeline resumes
  Control m_control = Control::None;
  std::deque<int> m_keys;
  std::uint64_t m_key_downs = 0;
  int m_refresh_hz = 60;
  // The condition of the wait in progress, and whether it held after a music tick.
  const std::function<bool()>* m_waiting_for = nullptr;
  bool m_done_after_tick = false;

  std::string m_message;

  std::vector<std::uint8_t> m_frame;
  FrameView m_frame_view;
  std::uint64_t m_frame_serial = 0;  // of the newest picture
  std::uint64_t m_taken_serial = 0;  // of the newest picture the window took
};

}  // namespace kelmori

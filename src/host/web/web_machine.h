#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "host/session/key_action.h"
#include "host/session/pacing.h"
#include "host/sound/music_drive.h"
#include "host/sound/tick_clock.h"
#include "host/timeline/seekable_machine.h"
#include "host/web/page_clock.h"

namespace kelmori {

// The machine on the page, on one thread: the program runs until it has to wait (a page copy
// waiting for its animation frame, a pause, a wait for a key or for the music), then gives the
// page back to the browser through Asyncify and goes on when the page wakes it. The clock
// follows the page's time, or the music ticks while music plays; the time of day is the local
// one at start. The page's side (animation frames, keys, the sound, a seek) calls in between.
class WebMachine : public SeekableMachine {
 public:
  // `start_time_of_day`: the time of day at the program's start, in system ticks.
  WebMachine(Pacing pacing, PageClock& page_clock, std::int64_t start_time_of_day);

  // The program's side.
  std::int64_t start_time_of_day() override { return m_start_time_of_day; }
  std::int64_t system_ticks() override;
  Control take_control() override;
  std::optional<int> read_key() override;
  void flush_keys() override;
  Woken wait(const std::function<bool()>& done, WakeOn wake) override;
  void show(const FrameView& view, bool page_copy) override;
  void attach_music(MusicPlayer& player) override { m_drive.attach(&player); }
  void detach_music() override { m_drive.attach(nullptr); }

  // The timeline's side.
  std::int64_t now() override { return m_clock.counts(); }
  void cut_short() override;
  void resume(const Handover& handover) override;
  // Called once, at the next hand-over, before real time takes over: a page that ran the
  // demo to its moment before the gesture waits for it there.
  void before_real_time(std::function<void()> wait) { m_before_real_time = std::move(wait); }

  // The page's side.
  void key_down(const KeyAction& action);
  // The newest picture, and whether it changed since `serial`; `serial` becomes the newest.
  const std::vector<std::uint8_t>* newest_frame(std::uint64_t& serial, FrameView& view) const;
  // An animation frame showed the newest picture: a page copy waiting for it may go on once
  // the page wakes the program.
  void frame_shown(std::uint64_t serial);
  // A test holds the page (PageClock::Hold::Test) at the first page copy at or after this
  // moment, in timer counts since program start.
  void hold_at(std::int64_t counts) { m_hold_at = counts; }

  TickClock& clock() { return m_clock; }
  MusicDrive& music_drive() { return m_drive; }
  // Page copies the program made.
  std::uint64_t page_copies() const { return m_page_copies; }

 private:
  // Stores the picture as the newest.
  void keep(const FrameView& view);
  // Sleeps until the page wakes the program, and on while the page is held.
  void sleep(double at_most_ms = -1);
  // After a music tick: the pending wait's condition is looked at there and then, since a
  // condition may hold for one tick only (the foreground play's: the last tick of a note).
  void after_music_tick();

  const Pacing m_pacing;
  PageClock& m_page_clock;
  TickClock m_clock;
  MusicDrive m_drive;
  std::int64_t m_start_time_of_day;

  Control m_control = Control::None;
  std::deque<int> m_keys;
  std::uint64_t m_key_downs = 0;
  const std::function<bool()>* m_waiting_for = nullptr;
  bool m_done_after_tick = false;
  bool m_cut_short = false;  // no waiting until the timeline resumes

  std::vector<std::uint8_t> m_frame;
  FrameView m_frame_view;
  std::uint64_t m_frame_serial = 0;  // of the newest picture
  std::uint64_t m_shown_serial = 0;  // of the newest picture an animation frame showed
  std::uint64_t m_page_copies = 0;
  double m_last_yield_ms = 0;
  std::int64_t m_hold_at = -1;
  std::function<void()> m_before_real_time;
};

}  // namespace kelmori

// SPDX-License-Identifier: MIT
#include "host/timeline/timeline_machine.h"

#include <algorithm>

#include "host/virtual_time/frame_span.h"
#include "host/timeline/play_speed.h"
#include "runtime/timing.h"

namespace kelmori {

TimelineMachine::TimelineMachine(ResumableMachine& real, Settings settings)
    : m_real(real),
      m_fps(settings.fps),
      m_tone(settings.tone),
      m_checkpoints(std::move(settings.checkpoints)),
      m_own_tone_marks(settings.tone),
      m_tone_marks(settings.tone_marks != nullptr ? *settings.tone_marks : m_own_tone_marks) {
  m_loop = settings.loop;
  m_start_time_of_day = m_real.start_time_of_day();
  m_speed = m_requested_speed = settings.speed;
  // A start from the very beginning needs no virtual part: real time from the first statement.
  if (settings.from > 0) m_requested = settings.from;
  m_heading = settings.from;
  m_on_real_time = settings.from == 0;
}

int TimelineMachine::run(const std::function<void(Runtime&)>& program) {
  for (;;) {
    begin_run();
    try {
      // A run that goes to a moment begins where the moment's part began, if that is known.
      std::optional<Runtime> runtime;
      if (m_begin_at != nullptr) {
        runtime.emplace(*this, m_begin_at->runtime);
      } else {
        runtime.emplace(*this);
      }
      // The sound side lets go of the player before it goes away.
      struct Detach {
        ResumableMachine& real;
        ~Detach() { real.detach_music(); }
      } detach{m_real};
      int exit_code = 0;
      if (m_begin_at == nullptr) {
        exit_code = runtime->run(program);
      } else {
        const Runtime::Part part = m_begin_at->part;
        exit_code = runtime->run([part](Runtime& rt) { part(rt); });
      }
      // A seek asked for as the program ended goes there, in a run of this time of day.
      if (m_seeking) continue;
      if (!runtime->finished() || !m_loop) return exit_code;
      begin_loop();
    } catch (const Restart&) {
      // The run unwound through the demo's procedures; the next one begins anew.
    }
  }
}

void TimelineMachine::begin_loop() {
  // The clock of the day went on through the run, as a machine's does.
  const std::int64_t ended_at = m_real.now();
  m_start_time_of_day =
      (m_start_time_of_day + ended_at / kCountsPerSystemTick) % kSystemTicksPerDay;
  {
    std::lock_guard lock(m_mutex);
    // The next run begins on real time at the start, at the speed of this one.
    if (!m_requested) {
      m_requested_arrival = Arrival::Keep;
      m_heading = 0;
    }
  }
  m_pause_at_arrival = false;
  ToneSynth silence(m_tone);
  m_real.resume({.counts = 0,
                 .picture = nullptr,
                 .tone = &silence,
                 .sample = 0,
                 .next_music_tick = 1,
                 .music = nullptr,
                 .speed = m_speed});
  m_arrived_at = 0;
  m_on_real_time = true;
  ++m_loops;
}

void TimelineMachine::set_speed(PlaySpeed speed) {
  std::int64_t at = 0;
  {
    std::lock_guard lock(m_mutex);
    if (speed == m_requested_speed) return;
    m_requested_speed = speed;
  }
  at = position();
  seek(at, Arrival::Keep);
}

PlaySpeed TimelineMachine::speed() {
  std::lock_guard lock(m_mutex);
  return m_requested_speed;
}

bool TimelineMachine::step_frames(int frames, std::int64_t length,
                                  std::optional<std::int64_t> on_view) {
  // The frame on view is the one whose slot holds the moment; its neighbour's slot begins at
  // the first count at or after its index / fps seconds.
  const bool playing = !m_seeking && m_on_real_time && !paused();
  const std::int64_t moment = playing && on_view ? *on_view : position();
  const std::int64_t index = moment * m_fps / kTimerHz + frames;
  if (index < 0) return false;
  const std::int64_t at = (index * kTimerHz + m_fps - 1) / m_fps;
  if (at >= length) return false;
  seek(at, Arrival::Hold);
  return true;
}

void TimelineMachine::begin_run() {
  std::optional<std::int64_t> requested;
  Arrival arrival = Arrival::Keep;
  {
    std::lock_guard lock(m_mutex);
    requested.swap(m_requested);
    arrival = m_requested_arrival;
    m_speed = m_requested_speed;
    m_pause_pending =
        arrival == Arrival::Hold || (arrival == Arrival::Keep && m_pause_at_arrival);
    // Before the seek is no longer under way, so that nobody takes the picture of the run it
    // ended for the new one's (settled()).
    m_arrives_paused = m_pause_pending;
    if (requested) m_on_real_time = false;
    m_seeking = false;
  }
  m_player = nullptr;
  m_pause_at_arrival = false;
  set_paused(false);
  m_inject_pause = false;
  m_frame_due = false;
  m_begin_at = nullptr;
  if (!requested) {
    m_virtual.reset();
    return;
  }
  m_target = *requested;
  m_heading = m_target;
  m_on_real_time = false;
  // Keys typed before the seek belonged to the run it ended.
  m_real.flush_keys();
  // Only the picture on view at the moment asked for is wanted.
  m_virtual.emplace(VirtualMachine::Settings{
      .fps = m_fps, .start_time_of_day = m_start_time_of_day, .copy_pictures = false});
  // The frame on view at the moment asked for is the one its frame slot begins with.
  m_target = m_virtual->frame_time(first_frame_from(m_target, m_fps));
  m_run_checkpoints = m_checkpoints ? m_checkpoints() : nullptr;
  if (m_run_checkpoints && m_run_checkpoints->fps == m_fps &&
      m_run_checkpoints->start_time_of_day == m_start_time_of_day) {
    m_begin_at = m_run_checkpoints->before(m_target);
    if (m_begin_at != nullptr) m_virtual->restore(m_begin_at->machine);
  }
}

void TimelineMachine::seek(std::int64_t counts, Arrival arrival) {
  {
    std::lock_guard lock(m_mutex);
    m_requested = std::max<std::int64_t>(counts, 0);
    m_requested_arrival = arrival;
    m_heading = *m_requested;
    m_seeking = true;
  }
  m_real.cut_short();
}

std::int64_t TimelineMachine::position() {
  if (m_seeking || !m_on_real_time) return m_heading;
  const std::int64_t paused_at = m_paused_at;
  return paused_at >= 0 ? paused_at : m_real.now();
}

bool TimelineMachine::paused() {
  {
    std::lock_guard lock(m_mutex);
    if (m_requested && m_requested_arrival != Arrival::Keep) {
      return m_requested_arrival == Arrival::Hold;
    }
  }
  return m_arrives_paused || m_paused_at >= 0;
}

void TimelineMachine::throw_if_seeking() {
  if (m_seeking) {
    m_pause_at_arrival = m_paused || m_pause_pending || m_inject_pause;
    throw Restart{};
  }
}

void TimelineMachine::hand_over(bool in_wait) {
  const std::int64_t now = m_virtual->now();
  // The tone output as the recorder makes it up to this moment, so the sound goes on from
  // the recorder's sample here, mid-note if need be; at another speed, the recorder's at it.
  const std::int64_t sample = sample_at(m_speed.played(now), m_tone.sample_rate);
  const ToneSynth synth =
      m_tone_marks.at(m_speed.normal() ? m_virtual->tone_changes()
                                       : played_changes(m_virtual->tone_changes(), m_speed),
                      sample);

  const FrameView picture = m_virtual->on_view();
  m_real.resume({.counts = now,
                 .picture = in_wait && picture.pixels != nullptr ? &picture : nullptr,
                 .tone = &synth,
                 .sample = sample,
                 .next_music_tick = now / kCountsPerMusicTick + 1,
                 .music = m_player,
                 .speed = m_speed});
  m_frame_due = !in_wait;
  m_virtual.reset();
  m_arrived_at = now;
  m_on_real_time = true;
  ++m_arrivals;
}

bool TimelineMachine::take_pending_pause() {
  if (!m_pause_pending) return false;
  m_pause_pending = false;
  m_inject_pause = true;
  return true;
}

Control TimelineMachine::track_pause(Control control) {
  // The runtime's pause ends at the next control request or key; a pause request starts it.
  set_paused(control == Control::Pause && !m_paused);
  return control;
}

void TimelineMachine::set_paused(bool paused) {
  if (paused && !m_paused) {
    // A pause a seek carried over holds the picture of the moment it went to; one the key
    // begins, the picture on view now.
    m_paused_at = m_inject_pause ? m_arrived_at : m_virtual ? m_virtual->now() : m_real.now();
    m_arrives_paused = false;
  } else if (!paused) {
    m_paused_at = -1;
  }
  m_paused = paused;
}

std::int64_t TimelineMachine::system_ticks() {
  // Never throws: waits' conditions read it, possibly on the sound's thread.
  return m_virtual ? m_virtual->system_ticks() : m_real.system_ticks();
}

Control TimelineMachine::take_control() {
  throw_if_seeking();
  // A run that arrives paused (a frame step, a drag) draws the frame of its moment on virtual
  // time too, and hands over at its page copy or wait: the picture it holds is the recorder's
  // to the pixel, however late real time would have drawn it on a loaded machine.
  if (m_virtual && m_virtual->now() >= m_target && !m_pause_pending) hand_over(false);
  if (m_inject_pause) {
    const Control control = track_pause(Control::Pause);
    m_inject_pause = false;
    return control;
  }
  if (m_virtual) return track_pause(m_virtual->take_control());
  const Control control = m_real.take_control();
  if (control == Control::Pause && m_frame_due) {
    // Pressed during the seek (or just before it): the pause begins once the new moment's
    // picture is on view.
    m_pause_pending = true;
    return track_pause(Control::None);
  }
  return track_pause(control);
}

std::optional<int> TimelineMachine::read_key() {
  return m_virtual ? m_virtual->read_key() : m_real.read_key();
}

void TimelineMachine::flush_keys() {
  if (m_virtual) {
    m_virtual->flush_keys();
  } else {
    m_real.flush_keys();
  }
}

Woken TimelineMachine::wait(const std::function<bool()>& done, WakeOn wake) {
  throw_if_seeking();
  if (m_virtual) {
    if (const auto woken = m_virtual->wait_until(done, wake, m_target)) {
      if (*woken == Woken::Key) set_paused(false);
      return *woken;
    }
    hand_over(true);
  }
  // The pause goes on at the new moment: the break check that follows sees the pause key.
  m_frame_due = false;
  if (take_pending_pause()) return Woken::Control;
  const auto done_or_seeking = [&] { return m_seeking || done(); };
  const Woken woken = m_real.wait(done_or_seeking, wake);
  throw_if_seeking();
  if (woken == Woken::Key) set_paused(false);
  return woken;
}

void TimelineMachine::show(const FrameView& view, bool page_copy) {
  throw_if_seeking();
  if (m_virtual) {
    if (m_virtual->now() < m_target) {
      m_virtual->show(view, page_copy);
      return;
    }
    hand_over(false);
  }
  m_real.show(view, page_copy);
  throw_if_seeking();
  if (page_copy) {
    m_frame_due = false;
    take_pending_pause();
  }
}

void TimelineMachine::attach_music(MusicPlayer& player) {
  m_player = &player;
  if (m_virtual) {
    m_virtual->attach_music(player);
  } else {
    m_real.attach_music(player);
  }
}

void TimelineMachine::message_shown(std::string_view message, std::string_view prompt) {
  if (!m_virtual) m_real.message_shown(message, prompt);
}

bool seek_by_key(TimelineMachine& timeline, SeekKey key, const DemoTimeline& demo) {
  const std::optional<std::int64_t> target = seek_target(key, timeline.position(), demo);
  if (target) timeline.seek(*target);
  return target.has_value();
}

}  // namespace kelmori

#include "host/timeline/timeline_machine.h"

#include <algorithm>
#include <vector>

#include "runtime/timing.h"

namespace kelmori {

TimelineMachine::TimelineMachine(SeekableMachine& real, int fps, const ToneSettings& tone,
                                 std::int64_t from)
    : m_real(real), m_fps(fps), m_tone(tone) {
  // A start from the very beginning needs no virtual part: real time from the first statement.
  if (from > 0) m_requested = from;
  m_heading = from;
  m_on_real_time = from == 0;
}

int TimelineMachine::run(const std::function<void(Runtime&)>& program) {
  for (;;) {
    begin_run();
    try {
      Runtime runtime(*this);
      // The sound side lets go of the player before it goes away.
      struct Detach {
        SeekableMachine& real;
        ~Detach() { real.detach_music(); }
      } detach{m_real};
      return runtime.run(program);
    } catch (const Restart&) {
      // The run unwound through the demo's procedures; the next one starts from the start.
    }
  }
}

void TimelineMachine::begin_run() {
  std::optional<std::int64_t> requested;
  {
    std::lock_guard lock(m_mutex);
    requested.swap(m_requested);
    m_seeking = false;
  }
  m_player = nullptr;
  m_pause_pending = m_pause_at_arrival;
  m_pause_at_arrival = false;
  m_paused = m_inject_pause = m_frame_due = false;
  if (!requested) {
    m_virtual.reset();
    return;
  }
  m_target = *requested;
  m_heading = m_target;
  m_on_real_time = false;
  // Keys typed before the seek belonged to the run it ended.
  m_real.flush_keys();
  VirtualMachine::Settings settings;
  settings.fps = m_fps;
  settings.start_time_of_day = m_real.start_time_of_day();
  // Only the picture on view at the moment asked for is wanted.
  settings.copy_pictures = false;
  m_virtual.emplace(settings);
  // The frame on view at the moment asked for is the one its frame slot begins with.
  m_target = m_virtual->frame_time(m_target * m_fps / kTimerHz);
}

void TimelineMachine::seek(std::int64_t counts) {
  {
    std::lock_guard lock(m_mutex);
    m_requested = std::max<std::int64_t>(counts, 0);
    m_heading = *m_requested;
    m_seeking = true;
  }
  m_real.cut_short();
}

std::int64_t TimelineMachine::position() {
  if (m_seeking || !m_on_real_time) return m_heading;
  return m_real.now();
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
  // the recorder's sample here, mid-note if need be.
  ToneSynth synth(m_tone);
  const std::int64_t sample = sample_at(now, m_tone.sample_rate);
  render_tone(synth, sample);

  const FrameView picture = m_virtual->on_view();
  Handover handover;
  handover.counts = now;
  handover.picture = in_wait && picture.pixels != nullptr ? &picture : nullptr;
  handover.tone = &synth;
  handover.sample = sample;
  handover.next_music_tick = now / kCountsPerMusicTick + 1;
  handover.music = m_player;
  m_real.resume(handover);
  m_frame_due = !in_wait;
  m_virtual.reset();
  m_on_real_time = true;
  ++m_arrivals;
}

void TimelineMachine::render_tone(ToneSynth& synth, std::int64_t sample) {
  const std::vector<ToneChange>& changes = m_virtual->tone_changes();
  // The changes this run shares with the ones known; past a difference (none is expected,
  // the runs being the same program) what is known is forgotten.
  const std::size_t shared = static_cast<std::size_t>(
      std::mismatch(changes.begin(), changes.end(), m_tone_changes.begin(), m_tone_changes.end())
          .first -
      changes.begin());
  if (shared < m_tone_changes.size() && shared < changes.size()) {
    m_tone_changes.resize(shared);
    m_tone_after.erase(m_tone_after.begin() + static_cast<std::ptrdiff_t>(shared),
                       m_tone_after.end());
  }
  // Every change of the run is at or before its moment, so the last shared one is too.
  std::size_t next = 0;
  std::int64_t made = 0;
  if (shared > 0) {
    synth = m_tone_after[shared - 1];
    made = sample_at(changes[shared - 1].at, m_tone.sample_rate);
    next = shared;
  }
  std::vector<std::int16_t> scratch(4096);
  const auto render_to = [&](std::int64_t end) {
    while (made < end) {
      const auto count = static_cast<std::size_t>(
          std::min<std::int64_t>(end - made, static_cast<std::int64_t>(scratch.size())));
      synth.render(scratch.data(), count);
      made += static_cast<std::int64_t>(count);
    }
  };
  for (; next < changes.size(); ++next) {
    render_to(sample_at(changes[next].at, m_tone.sample_rate));
    synth.set_divisor(changes[next].divisor);
    if (next == m_tone_changes.size()) {
      m_tone_changes.push_back(changes[next]);
      m_tone_after.push_back(synth);
    }
  }
  render_to(sample);
}

bool TimelineMachine::take_pending_pause() {
  if (!m_pause_pending) return false;
  m_pause_pending = false;
  m_inject_pause = true;
  return true;
}

Control TimelineMachine::track_pause(Control control) {
  // The runtime's pause ends at the next control request or key; a pause request starts it.
  const bool was_paused = m_paused;
  m_paused = control == Control::Pause && !was_paused;
  return control;
}

std::int64_t TimelineMachine::system_ticks() {
  // Never throws: waits' conditions read it, possibly on the sound's thread.
  return m_virtual ? m_virtual->system_ticks() : m_real.system_ticks();
}

Control TimelineMachine::take_control() {
  throw_if_seeking();
  if (m_virtual && m_virtual->now() >= m_target) hand_over(false);
  if (m_inject_pause) {
    m_inject_pause = false;
    return track_pause(Control::Pause);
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
      if (*woken == Woken::Key) m_paused = false;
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
  if (woken == Woken::Key) m_paused = false;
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

// SPDX-License-Identifier: MIT
#pragma once
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "host/command_line/options.h"
#include "host/native_session/first_frame_log.h"
#include "host/native_session/holdable_clock.h"
#include "host/native_session/job_control.h"
#include "host/native_session/thread_sleep.h"
#include "host/session/real_time_session.h"
#include "host/signals/interrupt.h"
#include "host/sound_device/sound_output.h"

namespace kelmori {

// What a native host (the window, the terminal) supplies to its session.
class NativeHost {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  virtual ~NativeHost() = default;
  // Waits for keys and events until `until`, handing keys to `session` as they come (and
  // doing what comes back that is the host's own); false once the host is gone (its window
  // closed, its terminal hung up or failing).
  virtual bool pump(RealTimeSession& session, TimePoint until) = 0;
  // Whether it can show a new picture now: a terminal still taking the last one cannot, and
  // the newest picture waits for it (with refresh pacing, so does the program).
  virtual bool ready() { return true; }
  // Shows the session's view; `changed` when anything in it did since the last call.
  virtual void present(RealTimeSession& session, bool changed) = 0;
  // When the next present is due, after the one due at `due` that came at `now`.
  virtual TimePoint next_present(TimePoint due, TimePoint now) = 0;
  // The program ends at once (the host closed, a signal): the host takes its picture away
  // before the sound falls silent and the program unwinds.
  virtual void closing() {}
  // Job control: the process is about to stop, and the host gives back what it took (the
  // terminal's modes and screen); then it has been continued, and the host takes it back and
  // shows everything anew.
  virtual void stopping() {}
  virtual void continued() {}
};

// Where a native host's run starts: the local time of day at start, and the survey of the run
// from that time when the option check made one (otherwise the session makes it).
struct RealTimeStart {
  std::int64_t time_of_day = 0;
  std::optional<DemoTimeline> survey{};
};

// A real-time session on a native host: the program on a thread of its own, the sound through
// SDL's default device (the music tick on the steady clock where there is none), SIGINT,
// SIGTERM and SIGHUP turned into the end of the program, job control (the demo's clock and
// tune stand still while the process is stopped), and the host's loop.
class NativeSession {
 public:
  NativeSession(const Options& options, Pacing pacing, RealTimeStart start,
                SoundOpening sound_opening = SoundOpening::Before);
  NativeSession(const NativeSession&) = delete;
  NativeSession& operator=(const NativeSession&) = delete;

  // Plays the demo to its end (or the host's) and returns its exit code; throws Interrupted
  // for a signal, after the program has unwound.
  int play(NativeHost& host);

  RealTimeSession& session() { return m_session; }
  // Whether the tune is heard through a device.
  bool audible() { return m_sound.audible(); }
  // Why the tune could not be heard, where the sound device was opened beside the first
  // picture and this was not said at once; empty where there is nothing to say.
  std::string sound_notice() { return m_sound.notice(); }
  void set_refresh_rate(int hz) { m_session.machine().set_refresh_rate(hz); }
  JobControl& jobs() { return m_jobs; }
  // Where a screenshot went is said on stderr too: at once, or (a terminal, whose screen it
  // would be drawn over) kept for the host to say once the terminal is given back.
  void keep_stderr_lines() { m_keep_lines = true; }
  std::vector<std::string> kept_stderr_lines() { return std::move(m_kept_lines); }

 private:
  // The process stops until it is continued, the demo held meanwhile.
  void stop(NativeHost& host);

  // Saves a screenshot into --screenshot-dir and says where on stderr.
  std::string save(const std::string& name, const FrameView& picture);
  // A line on stderr, now or once the host has given the terminal back.
  void say(const std::string& line);

  InterruptGuard m_interrupts;
  std::string m_screenshot_dir;
  bool m_keep_lines = false;
  std::vector<std::string> m_kept_lines;
  // Before the sound, whose device may be opened beside the first picture.
  FirstFrameLog m_first_frame_log;
  JobControl m_jobs;
  HoldableClock m_clock;
  ThreadSleep m_sleep{[this] { return m_clock.now(); }};
  RealTimeSession m_session;
  SoundOutput m_sound;
};

}  // namespace kelmori

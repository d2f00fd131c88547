// SPDX-License-Identifier: MIT
#pragma once

namespace kelmori {

// Job control on a native host. While alive, SIGTSTP (the shell's Ctrl+Z, `kill -TSTP`) and
// SIGCONT only note that they came, for the host's loop to take: it holds the demo's clock and
// sound, gives back what it took (the terminal), stops the process with stop_now(), and once
// continued takes it all back. Only one may be alive at a time.
class JobControl {
 public:
  JobControl();
  ~JobControl();
  JobControl(const JobControl&) = delete;
  JobControl& operator=(const JobControl&) = delete;

  enum class Event {
    None,
    Stop,       // a stop was asked for
    Continued,  // the process went on after a stop it did not see coming (SIGSTOP)
  };
  // What came since the last call; a stop and a continue that came together are a stop.
  Event take();

  // The Ctrl+Z byte of a terminal in raw mode: the whole job stops, as the terminal's own
  // Ctrl+Z would have stopped it.
  void ask_to_stop();
  // Stops the process as the stop signal would (the whole job after ask_to_stop(), this
  // process after a signal) and returns once it is continued: at once where nothing can
  // continue it (a process group no shell controls, which a stop signal leaves running).
  void stop_now();

  // Readable from the moment a signal comes until take(): for a host that waits in poll().
  int wake_fd() const;
};

}  // namespace kelmori

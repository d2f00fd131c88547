// SPDX-License-Identifier: MIT
#pragma once
#include <cstdint>

#include "host/timeline/play_speed.h"
#include "runtime/frame_view.h"
#include "runtime/machine.h"
#include "runtime/tone_synth.h"

namespace kelmori {

// Where a run on virtual time leaves the machine when real time takes over from it.
struct Handover {
  std::int64_t counts = 0;             // the program's time: timer counts since its start
  const FrameView* picture = nullptr;  // to put on view now; none when a frame is coming
  const ToneSynth* tone = nullptr;     // the tone output, about to make sample `sample`
  std::int64_t sample = 0;             // counted from the program's start
  std::int64_t next_music_tick = 0;    // the first music tick after `counts`, from the start
  MusicPlayer* music = nullptr;        // the player to drain on real time from now on
  PlaySpeed speed{};                   // how fast real time plays it from now on
};

// A machine on real time that a timeline (TimelineMachine) can stop at any moment and hand a
// run on virtual time over to, so that the demo goes on from another moment of its own time.
class ResumableMachine : public Machine {
 public:
  // The program's time on this machine's clock, in timer counts.
  virtual std::int64_t now() = 0;
  // From any thread: the program's thread comes out of the wait or frame slot it is in at
  // once (a wait returns Woken::Done), and waits no more until resume().
  virtual void cut_short() = 0;
  // On the program's thread: go on from the state a run on virtual time left.
  virtual void resume(const Handover& handover) = 0;
  // The sound side lets go of the music player (before it goes away, or while virtual time
  // drives it).
  virtual void detach_music() = 0;
};

}  // namespace kelmori

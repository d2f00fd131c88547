// SPDX-License-Identifier: MIT
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "runtime/frame_view.h"

namespace kelmori {

class MusicPlayer;

// Requests of the keyboard that the break check acts on.
enum class Control { None, Break, Pause };

// What a wait ends on.
enum class WakeOn {
  Done,       // the condition alone
  DoneOrKey,  // the condition or any key going down
  Key,        // a key going down alone
};

// Why a wait returned. A control request (break or pause key) always ends a wait, so the
// runtime can act on it.
enum class Woken { Done, Key, Control };

// Everything the runtime needs from the world outside: time, keys, the picture on view and
// the tone output. A host implements it on real time (a window with sound) or on virtual time
// (tests and the recorder). Only the runtime calls it, and only from the program's thread,
// except where a member says otherwise.
class Machine {
 public:
  virtual ~Machine() = default;

  // The time of day at program start, in system ticks since midnight.
  virtual std::int64_t start_time_of_day() = 0;
  // System ticks since program start.
  virtual std::int64_t system_ticks() = 0;

  // The break or pause request since the last call, taken.
  virtual Control take_control() = 0;
  // Takes the next key out of the keyboard buffer, if there is one.
  virtual std::optional<int> read_key() = 0;
  // Empties the keyboard buffer.
  virtual void flush_keys() = 0;

  // Blocks until `done()` holds, or as `wake` says, or a control request arrives. The machine
  // checks `done` again after every system tick and every music tick, possibly on the thread
  // that makes the music ticks while the wait lasts: `done` reads only what is safe to read
  // from there (the clock, the music player).
  virtual Woken wait(const std::function<bool()>& done, WakeOn wake) = 0;

  // The page on view has new content. `page_copy` marks a frame of the demo's loops: the
  // machine paces the drawing there (one frame slot).
  virtual void show(const FrameView& view, bool page_copy) = 0;

  // The program has put a message and its prompt on the page on view (the break's "*Break*",
  // a run-time error's text) and waits for a key. For hosts whose picture may leave 8-pixel
  // text unreadable, so they can show it as text too; the rest ignore it.
  virtual void message_shown(std::string_view /*message*/, std::string_view /*prompt*/) {}

  // The music player whose queue the machine drains on the music tick, calling
  // MusicPlayer::tick() from whatever thread drives its sound.
  virtual void attach_music(MusicPlayer& player) = 0;
};

}  // namespace kelmori

// SPDX-License-Identifier: MIT
#pragma once

#include "host/session/player_key.h"
#include "host/timeline/seek_key.h"
#include "runtime/machine.h"

namespace kelmori {

// What a key going down means to a real-time host.
struct KeyAction {
  enum class Kind {
    Ignored,           // a repeat of a key that acts only once
    ToggleFullscreen,  // the host's own key: the demo never sees it
    Quit,              // the program ends at once, as closing the window does
    Control,           // the break or the pause key
    KeyDown,           // any other key: it ends a wait for a key
    Seek,              // a move through the demo's time: the demo never sees these keys
    Mute,              // the host's own key: the sound off and on
    StopAsJob,         // the terminal's own key: the program stops as a job until fg
    NextLook,          // the host's own key: the picture turns to the next monitor look
    Player,            // a player's control (frame step, speed, screenshot, loop, volume)
  };
  Kind kind = Kind::Ignored;
  Control control = Control::None;
  // For KeyDown: what goes into the keyboard buffer. A character (ASCII or Latin-1, Enter 13),
  // 256 plus the PC keyboard's scan code for a key that types none (Up 328, F1 315), or nothing
  // (-1) for the shift, control, alt and lock keys, which end a wait but leave no key behind.
  int code = -1;
  SeekKey seek = SeekKey::Home;                // for Seek
  PlayerKey player = PlayerKey::FrameForward;  // for Player
  friend bool operator==(const KeyAction&, const KeyAction&) = default;
};

}  // namespace kelmori

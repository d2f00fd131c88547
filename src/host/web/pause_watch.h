#pragma once
#include "host/session/key_action.h"

namespace kelmori {

// Whether the demo is paused, for the page to show and say: the Pause key pauses it until
// another key or Pause again, as the program's break check has it; the break ends the pause
// (its prompt takes over), and a seek leaves it as it was. It follows the actions the
// session is given, one frame ahead of the program at most.
class PauseWatch {
 public:
  void saw(const KeyAction& action);
  // A new run begins unpaused.
  void reset() { m_paused = false; }
  bool paused() const { return m_paused; }

 private:
  bool m_paused = false;
};

}  // namespace kelmori

/*
 * Folds the key actions into one flag, so the result depends on the order they arrive in.
 */
#include "host/web/pause_watch.h"

namespace kelmori {

void PauseWatch::saw(const KeyAction& action) {
  switch (action.kind) {
    case KeyAction::Kind::Control:
      // A second Pause gives false, as does any other control.
      m_paused = action.control == Control::Pause && !m_paused;
      break;
    case KeyAction::Kind::KeyDown:
    case KeyAction::Kind::Quit:
      m_paused = false;
      break;
    case KeyAction::Kind::Ignored:
    case KeyAction::Kind::ToggleFullscreen:
    case KeyAction::Kind::Seek:
      break;
  }
}

}  // namespace kelmori

#include "host/sound/sound_output.h"

#include <SDL.h>

#include <cstdio>
#include <stdexcept>

#include "host/stderr/silenced_stderr.h"

namespace kelmori {

SoundOutput::SoundOutput(bool mute, const ToneSettings& tone, TickClock& clock, MusicDrive& drive) {
  if (!mute) {
    // The host handles SIGINT, SIGTERM and SIGHUP itself; SDL would turn them into a quit
    // event that a host without SDL's events never reads.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    try {
      SilencedStderr quiet;
      m_audio.emplace(tone, drive);
    } catch (const std::runtime_error& error) {
      std::fprintf(stderr, "kelmori: no sound (%s); the demo plays silently\n", error.what());
    }
  }
  if (!m_audio) m_silent.emplace(clock, drive);
}

SoundOutput::~SoundOutput() {
  SilencedStderr quiet;
  m_audio.reset();
}

void SoundOutput::stop() {
  if (m_audio) m_audio->stop();
}

}  // namespace kelmori

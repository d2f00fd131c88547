#include "host/sound/sound_output.h"

#include <cstdio>
#include <stdexcept>

#include "host/chatter/silenced_stderr.h"

namespace kelmori {

SoundOutput::SoundOutput(bool mute, const ToneSettings& tone, TickClock& clock, MusicDrive& drive) {
  if (!mute) {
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

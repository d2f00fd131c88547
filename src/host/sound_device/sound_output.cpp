// SPDX-License-Identifier: MIT
#include "host/sound_device/sound_output.h"

#include <SDL.h>

#include <cstdio>
#include <stdexcept>

#include "host/stderr/silenced_stderr.h"

namespace kelmori {

SoundOutput::SoundOutput(bool mute, const ToneSettings& tone, TickClock& clock, MusicDrive& drive,
                         SoundOpening opening)
    : m_when(opening) {
  if (!mute) {
    // The host handles SIGINT, SIGTERM and SIGHUP itself; SDL would turn them into a quit
    // event that a host without SDL's events never reads.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  }
  if (opening == SoundOpening::Beside && !mute) {
    // On a thread of SDL's own, which frees what SDL keeps for the thread (its error message)
    // when it ends.
    m_beside = {.tone = tone, .clock = &clock, .drive = &drive};
    m_opening = SDL_CreateThread(&SoundOutput::open_beside, "sound opening", this);
    if (m_opening != nullptr) return;
  }
  open(mute, tone, clock, drive);
}

int SoundOutput::open_beside(void* self) {
  auto* sound = static_cast<SoundOutput*>(self);
  const Beside& beside = sound->m_beside;
  sound->open(false, beside.tone, *beside.clock, *beside.drive);
  return 0;
}

void SoundOutput::open(bool mute, const ToneSettings& tone, TickClock& clock, MusicDrive& drive) {
  if (!mute) {
    try {
      SilencedStderr quiet;
      m_audio.emplace(tone, drive);
    } catch (const std::runtime_error& error) {
      if (m_when == SoundOpening::Before) {
        std::fprintf(stderr, "kelmori: no sound (%s); the demo plays silently\n", error.what());
      } else {
        m_notice =
            std::string("kelmori: no sound (") + error.what() + "); the demo played silently";
      }
    }
  }
  if (!m_audio) m_silent.emplace(clock, drive);
}

void SoundOutput::settle() {
  if (m_opening == nullptr) return;
  SDL_WaitThread(m_opening, nullptr);
  m_opening = nullptr;
}

SoundOutput::~SoundOutput() {
  settle();
  SilencedStderr quiet;
  m_audio.reset();
}

bool SoundOutput::audible() {
  settle();
  return m_audio.has_value();
}

void SoundOutput::stop() {
  settle();
  if (m_audio) m_audio->stop();
}

std::string SoundOutput::notice() {
  settle();
  return m_notice;
}

void SoundOutput::hold(bool on) {
  settle();
  if (m_audio) m_audio->pause(on);
}

}  // namespace kelmori

// SPDX-License-Identifier: MIT
#include "host/sound_device/sdl_audio.h"

#include <stdexcept>
#include <string>

namespace kelmori {
namespace {

ToneSettings at_device_rate(ToneSettings settings) {
  settings.sample_rate = SdlAudio::kSampleRate;
  return settings;
}

}  // namespace

SdlAudio::SdlAudio(const ToneSettings& settings, MusicDrive& drive)
    : m_feed(at_device_rate(settings), drive) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    throw std::runtime_error(SDL_GetError());
  }
  SDL_AudioSpec wanted{};
  wanted.freq = kSampleRate;
  wanted.format = AUDIO_S16SYS;
  wanted.channels = 1;
  // About 21 ms: a tune's notes sound for 150 ms and more, and the player's queue keeps a note
  // ahead, so this latency never starves it.
  wanted.samples = 1024;
  wanted.callback = &SdlAudio::callback;
  wanted.userdata = this;
  SDL_AudioSpec obtained{};
  m_device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
  if (m_device == 0) {
    const std::string reason = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    throw std::runtime_error(reason);
  }
  SDL_PauseAudioDevice(m_device, 0);
}

SdlAudio::~SdlAudio() {
  SDL_CloseAudioDevice(m_device);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlAudio::stop() {
  SDL_PauseAudioDevice(m_device, 1);
}

void SdlAudio::pause(bool on) {
  SDL_PauseAudioDevice(m_device, on ? 1 : 0);
}

void SdlAudio::callback(void* self, Uint8* stream, int length) {
  auto* audio = static_cast<SdlAudio*>(self);
  audio->m_feed.fill(reinterpret_cast<std::int16_t*>(stream),
                     length / static_cast<int>(sizeof(std::int16_t)));
}

}  // namespace kelmori

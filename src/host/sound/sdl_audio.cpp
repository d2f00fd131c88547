#include "host/sound/sdl_audio.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "runtime/timing.h"

namespace kelmori {
namespace {

ToneSettings at_device_rate(ToneSettings settings) {
  settings.sample_rate = SdlAudio::kSampleRate;
  return settings;
}

}  // namespace

SdlAudio::SdlAudio(const ToneSettings& settings, MusicDrive& drive)
    : m_drive(drive), m_synth(at_device_rate(settings)) {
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

void SdlAudio::callback(void* self, Uint8* stream, int length) {
  auto* audio = static_cast<SdlAudio*>(self);
  audio->fill(reinterpret_cast<std::int16_t*>(stream),
              length / static_cast<int>(sizeof(std::int16_t)));
}

void SdlAudio::fill(std::int16_t* out, std::int64_t count) {
  const std::int64_t end = m_samples + count;
  while (m_samples < end) {
    // The ticks that fall on this sample take effect before it is made.
    while (sample_at(m_next_tick * kCountsPerMusicTick, kSampleRate) <= m_samples) {
      m_synth.set_divisor(m_drive.tick(m_next_tick).divisor);
      ++m_next_tick;
    }
    const std::int64_t next_at = sample_at(m_next_tick * kCountsPerMusicTick, kSampleRate);
    const std::int64_t run = std::min(end, next_at) - m_samples;
    m_synth.render(out, static_cast<std::size_t>(run));
    out += run;
    m_samples += run;
  }
  m_drive.ticks_done();
}

}  // namespace kelmori

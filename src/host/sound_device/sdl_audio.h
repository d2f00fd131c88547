// SPDX-License-Identifier: MIT
#pragma once
#include <SDL.h>

#include <cstdint>

#include "host/sound/tone_feed.h"

namespace kelmori {

// The tone output through an SDL audio device, 48 kHz mono 16-bit (SDL converts for devices
// that want another format). The device's own sample clock counts the music ticks: tick m falls
// at sample sample_at(m * 2048 counts) since the device started. On each the callback drains
// the music player and sets the tone; between them the same ToneSynth as the recorder's renders
// it, so the window plays the recorder's samples.
class SdlAudio {
 public:
  static constexpr int kSampleRate = 48000;

  // Opens the default device and starts it. Throws std::runtime_error with SDL's reason when
  // there is none.
  SdlAudio(const ToneSettings& settings, MusicDrive& drive);
  ~SdlAudio();
  SdlAudio(const SdlAudio&) = delete;
  SdlAudio& operator=(const SdlAudio&) = delete;

  // Silence at once: the device stops asking for samples.
  void stop();
  // Paused, the device plays silence and asks for no samples; unpaused, it goes on asking
  // from the sample where it stopped.
  void pause(bool on);

 private:
  static void callback(void* self, Uint8* stream, int length);

  ToneFeed m_feed;
  SDL_AudioDeviceID m_device = 0;
};

}  // namespace kelmori

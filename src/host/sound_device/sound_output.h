// SPDX-License-Identifier: MIT
#pragma once
#include <optional>
#include <string>

#include "host/sound/music_drive.h"
#include "host/sound/tick_clock.h"
#include "host/sound_device/sdl_audio.h"
#include "host/sound_device/silent_ticker.h"
#include "runtime/tone_synth.h"

namespace kelmori {

// When the sound device is opened: before the first picture, or beside it on a thread of its
// own, for a host that uses SDL for nothing else (SDL's set-up is not for two threads at once).
// Opening a device can take a tenth of a second where there is none.
enum class SoundOpening { Before, Beside };

// The sound of a real-time host: the tune through SDL's default sound device, its music tick
// counted on the device's samples; muted, or where there is no device, the music tick on the
// steady clock, so the tune still takes its time. A missing device is said in one line on
// stderr, at once where it is opened before the first picture, else by notice() for the host
// to say when it can (a terminal's screen is the host's own meanwhile); the sound libraries'
// own messages are kept off it. Until the device is open nothing ticks the music: a tune that
// starts meanwhile waits for it.
class SoundOutput {
 public:
  SoundOutput(bool mute, const ToneSettings& tone, TickClock& clock, MusicDrive& drive,
              SoundOpening opening = SoundOpening::Before);
  ~SoundOutput();
  SoundOutput(const SoundOutput&) = delete;
  SoundOutput& operator=(const SoundOutput&) = delete;

  // Whether the tune is heard through a device.
  bool audible();
  // Silence at once.
  void stop();
  // While held the device plays silence and asks for no samples, so the tune and its ticks
  // stand still; released, it goes on from the same sample.
  void hold(bool on);
  // The line that says why nothing is heard, when the device was opened beside the host's
  // first picture and there was none; empty otherwise.
  std::string notice();

 private:
  void open(bool mute, const ToneSettings& tone, TickClock& clock, MusicDrive& drive);
  static int open_beside(void* self);
  // Waits for an opening beside the host to finish.
  void settle();

  std::optional<SdlAudio> m_audio;
  std::optional<SilentTicker> m_silent;
  SoundOpening m_when;
  std::string m_notice;
  // What the opening beside the host is given.
  struct Beside {
    ToneSettings tone;
    TickClock* clock = nullptr;
    MusicDrive* drive = nullptr;
  } m_beside;
  SDL_Thread* m_opening = nullptr;
};

}  // namespace kelmori

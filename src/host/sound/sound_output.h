#pragma once
#include <optional>

#include "host/sound/music_drive.h"
#include "host/sound/sdl_audio.h"
#include "host/sound/silent_ticker.h"
#include "host/sound/tick_clock.h"
#include "runtime/tone_synth.h"

namespace kelmori {

// The sound of a real-time host: the tune through SDL's default sound device, its music tick
// counted on the device's samples; muted, or where there is no device, the music tick on the
// steady clock, so the tune still takes its time. A missing device is said in one line on
// stderr; the sound libraries' own messages are kept off it.
class SoundOutput {
 public:
  SoundOutput(bool mute, const ToneSettings& tone, TickClock& clock, MusicDrive& drive);
  ~SoundOutput();
  SoundOutput(const SoundOutput&) = delete;
  SoundOutput& operator=(const SoundOutput&) = delete;

  // Whether the tune is heard through a device.
  bool audible() const { return m_audio.has_value(); }
  // Silence at once.
  void stop();

 private:
  std::optional<SdlAudio> m_audio;
  std::optional<SilentTicker> m_silent;
};

}  // namespace kelmori

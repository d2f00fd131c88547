// SPDX-License-Identifier: MIT
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

#include <optional>

#include "host/sound/tick_clock.h"
#include "runtime/music_player.h"
#include "runtime/tone_synth.h"

namespace kelmori {

// What the sound side holds of the music: the player whose note queue it drains on every music
// tick, the clock that follows those ticks while music plays, and the machine's hooks: one
// after every tick, one after each batch of them. The program's thread attaches the player and
// detaches it before the player goes away; the sound side ticks from its own thread.
class MusicDrive {
 public:
  MusicDrive(TickClock& clock, std::function<void()> after_tick, std::function<void()> wake);

  void attach(MusicPlayer* player);

  // Where the sound goes on after the program has run to another moment on virtual time: the
  // tone output as it stands there, the sample it makes next and the music tick to come, both
  // counted from the program's start.
  struct Resume {
    ToneSynth tone;
    std::int64_t sample = 0;
    std::int64_t next_tick = 0;
    PlaySpeed speed{};  // how fast the music ticks come from then on
  };
  // Program side: `player` is drained again once the sound side has taken `resume`.
  void resume(MusicPlayer* player, const Resume& resume);
  // Sound side, before its next tick: the resume to go on from, if one came.
  std::optional<Resume> take_resume();
  // How fast the music ticks come on the sound's samples: X times as often at speed X, so the
  // tune plays at X times its tempo in its own pitch. Set before the sound starts; a resume
  // brings its own.
  void set_speed(PlaySpeed speed);
  // Sound side.
  PlaySpeed speed();

  // The level the tone is heard at, as a fraction of the level its synthesiser makes (1: as
  // made); any side may set it, the sound side goes to it over a few milliseconds.
  void set_level(double level) { m_level = level; }
  double level() const { return m_level; }

  struct Tick {
    std::uint16_t divisor = 0;  // the tone now sounding, 0 for silence
    bool playing = false;
  };
  // Music tick `index` since the sound source started (one apart, from 0).
  Tick tick(std::int64_t index);
  // After a batch of ticks: wakes the program's waits if music played in it.
  void ticks_done();
  // What the ticks to come drain: a copy of the drained player's queue, to run on ahead of
  // them (none while no player is drained: the ticks are silent), and a count that changes
  // whenever another player, or none, is drained.
  struct Ahead {
    std::optional<MusicPlayer::Drain> drain;
    std::uint64_t players = 0;
  };
  Ahead ahead();

 private:
  TickClock& m_clock;
  std::function<void()> m_after_tick;
  std::function<void()> m_wake;
  std::mutex m_mutex;
  MusicPlayer* m_player = nullptr;
  // Until the sound side takes it, the player waits beside it, undrained.
  std::optional<Resume> m_resume;
  MusicPlayer* m_resuming_player = nullptr;
  bool m_woke_music = false;    // a tick of the batch had music playing
  std::uint64_t m_players = 0;  // changes of the player drained
  PlaySpeed m_speed{};
  std::atomic<double> m_level{1.0};
};

}  // namespace kelmori

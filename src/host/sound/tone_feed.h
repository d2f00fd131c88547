// SPDX-License-Identifier: MIT
#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "host/sound/music_drive.h"
#include "runtime/tone_changes.h"

namespace kelmori {

// The tone for a sound output that asks for samples: the output's own sample clock counts the
// music ticks, tick m falling at sample sample_at(m * 2048 counts) since the output started.
// On each the music player is drained and the tone set, through the same loop and ToneSynth
// as the recorder's, so every real-time host plays the recorder's samples. At a speed X the
// ticks fall at sample_at(m * 2048 counts / X): the tune X times as fast, in its own pitch.
// The drive's level scales the samples, gliding to a new level over a few milliseconds so a
// change of volume does not click; at the synthesiser's own level they are left as made.
class ToneFeed {
 public:
  ToneFeed(const ToneSettings& settings, MusicDrive& drive);

  // The next `count` samples, 16-bit signed mono at the settings' rate.
  void fill(std::int16_t* out, std::int64_t count);
  // Takes up the place the program went to on virtual time, if it went since the last call
  // (fill does so first): true when the samples now count from there.
  bool take_resume();
  // The samples fill would make next, up to sample `until`, if the program changes nothing of
  // the tune meanwhile, made on copies: the feed, the player and the clock stay as they are.
  // They end early where the queue runs empty, or at once while no music plays: what comes
  // then is the program's to say. The preview goes on from where the last one ended while
  // that still tells what fill will make (the program at most queued more behind it), or
  // starts again from the next sample fill makes (always with `again`). Into `out`; returns
  // the sample it starts at.
  std::int64_t preview(std::vector<std::int16_t>& out, std::int64_t until, bool again = false);
  // Samples made since the output started.
  std::int64_t samples() const { return m_cursor.made; }

 private:
  // The samples scaled by a level gliding from `from` to `to`; returns the level at the end.
  double scale(std::int16_t* out, std::int64_t count, double from, double to) const;

  MusicDrive& m_drive;
  ToneCursor m_cursor;  // its samples counted since the output started
  int m_sample_rate;
  std::int64_t m_next_tick = 0;  // the music tick to come
  std::vector<ToneChange> m_ticks;
  // Where the last preview ended, and what it ran on.
  struct Preview {
    ToneCursor cursor;
    std::int64_t next_tick = 0;
    MusicDrive::Ahead ahead;
    bool ended = false;  // the copy ran empty: nothing is known past the cursor
    PlaySpeed speed{};
    double level = 1.0;     // the level where it ended
    double to_level = 1.0;  // the drive's level it glides to
  };
  std::optional<Preview> m_preview;
  double m_level = 1.0;  // the level the last sample was made at
};

}  // namespace kelmori

// SPDX-License-Identifier: MIT
#include "host/sound/music_drive.h"

#include "runtime/music_player.h"

namespace kelmori {

// Drains the player on the sound side while the program side swaps it. One mutex guards that
// state: attach and resume choose the player, tick drains it and reports to the clock, and
// ticks_done wakes the program at most once per batch. Both hooks run after the mutex is released.
MusicDrive::MusicDrive(TickClock& clock, std::function<void()> after_tick,
                       std::function<void()> wake)
    : m_clock(clock), m_after_tick(std::move(after_tick)), m_wake(std::move(wake)) {}

void MusicDrive::attach(MusicPlayer* player) {
  std::lock_guard lock(m_mutex);
  m_player = player;
  // Drops a resume not yet taken, which would otherwise replace this player later.
  m_resume.reset();
  m_resuming_player = nullptr;
  ++m_players;
}

void MusicDrive::resume(MusicPlayer* player, const Resume& resume) {
  std::lock_guard lock(m_mutex);
  // With no player, ticks made before take_resume cannot drain notes meant for the new position.
  m_player = nullptr;
  m_resume = resume;
  m_resuming_player = player;
  ++m_players;
}

std::optional<MusicDrive::Resume> MusicDrive::take_resume() {
  std::lock_guard lock(m_mutex);
  if (!m_resume) return std::nullopt;
  m_player = m_resuming_player;
  m_resuming_player = nullptr;
  ++m_players;
  std::optional<Resume> taken;
  taken.swap(m_resume);
  m_speed = taken->speed;
  return taken;
}

void MusicDrive::set_speed(PlaySpeed speed) {
  std::lock_guard lock(m_mutex);
  m_speed = speed;
}

PlaySpeed MusicDrive::speed() {
  std::lock_guard lock(m_mutex);
  return m_speed;
}

MusicDrive::Tick MusicDrive::tick(std::int64_t index) {
  Tick tick;
  bool music = false;
  {
    std::lock_guard lock(m_mutex);
    if (m_player != nullptr) {
      // Like the original machine's tick, this one only runs while music plays.
      const bool was_playing = m_player->playing();
      if (was_playing) m_player->tick();
      tick = {m_player->divisor(), m_player->playing()};
      // The tick that ends the tune still counts, so its hook and the batch's wake run.
      music = was_playing || tick.playing;
      m_woke_music = m_woke_music || music;
    }
    // Locks the clock's mutex inside this one; taking them in reverse could deadlock.
    m_clock.music_tick(index, tick.playing);
  }
  if (music && m_after_tick) m_after_tick();
  return tick;
}

void MusicDrive::ticks_done() {
  bool wake = false;
  {
    std::lock_guard lock(m_mutex);
    wake = m_woke_music;
    m_woke_music = false;
  }
  if (wake) m_wake();
}

MusicDrive::Ahead MusicDrive::ahead() {
  std::lock_guard lock(m_mutex);
  if (m_player == nullptr) return {.drain = std::nullopt, .players = m_players};
  return {.drain = m_player->drain(), .players = m_players};
}

}  // namespace kelmori

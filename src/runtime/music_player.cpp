// SPDX-License-Identifier: MIT
#include "runtime/music_player.h"

namespace kelmori {

// Plays queued entries one after another, one music tick at a time. Entries enter a ring of
// kCapacity slots and stay silent until start(); tick() then counts down the current entry or
// takes the next. Once the ring runs empty playing ends, so later entries need another start().
// MusicPlayer's methods here take the mutex, while Drain's own take none, which lets a copy run
// ahead unlocked.
bool MusicPlayer::enqueue(const MusicEntry& entry) {
  std::lock_guard lock(m_mutex);
  Drain& d = m_drain;
  if (d.m_size == kCapacity) return false;
  d.m_queue[(d.m_head + d.m_size) % kCapacity] = entry;
  ++d.m_size;
  ++d.m_queued;
  if (entry.kind == MusicEntry::Kind::Note) ++d.m_notes_waiting;
  return true;
}

void MusicPlayer::start() {
  std::lock_guard lock(m_mutex);
  // Starting an empty or already started queue leaves m_changes alone, so copies made earlier can
  // still follow.
  if (m_drain.m_size > 0 && !m_drain.m_started) {
    m_drain.m_started = true;
    ++m_drain.m_changes;
  }
}

bool MusicPlayer::full() const {
  std::lock_guard lock(m_mutex);
  return m_drain.m_size == kCapacity;
}

bool MusicPlayer::foreground_may_return() const {
  std::lock_guard lock(m_mutex);
  const Drain& d = m_drain;
  // Entries queued but not yet started keep this false until they have played or stop() drops
  // them.
  if (!d.m_started) return d.m_size == 0;
  return d.m_notes_waiting <= 1 && d.m_sounding && d.m_ticks_left <= 1;
}

void MusicPlayer::stop() {
  std::lock_guard lock(m_mutex);
  Drain& d = m_drain;
  d.m_head = d.m_size = 0;
  d.m_notes_waiting = 0;
  d.m_started = d.m_sounding = false;
  d.m_ticks_left = d.m_divisor = 0;
  // m_queued is not reset, so this count is what tells an older copy that its entries are gone.
  ++d.m_changes;
}

void MusicPlayer::Drain::tick() {
  if (!m_started) return;
  // An entry of 3 ticks taken on tick 1 counts 2, 1, 0 on ticks 2 to 4, and tick 4 takes the next
  // without a gap.
  if (m_sounding && --m_ticks_left > 0) return;
  if (m_size == 0) {
    // The queue ran empty: the sound stops.
    m_started = m_sounding = false;
    m_divisor = 0;
    return;
  }
  const MusicEntry& entry = m_queue[m_head];
  m_head = (m_head + 1) % kCapacity;
  --m_size;
  if (entry.kind == MusicEntry::Kind::Note) --m_notes_waiting;
  m_sounding = true;
  m_ticks_left = entry.ticks;
  m_divisor = entry.divisor;
}

bool MusicPlayer::Drain::follow(const Drain& player) {
  if (player.m_changes != m_changes || player.m_queued < m_queued) return false;
  const std::uint64_t added = player.m_queued - m_queued;
  if (added == 0) return true;
  // Queued behind entries this copy still has, they sound after them; once it ran empty
  // the player, which is behind it, plays them where the copy fell silent.
  if (!m_started || added > player.m_size || m_size + added > kCapacity) return false;
  for (std::uint64_t i = 0; i < added; ++i) {
    // The new entries are the last `added` of the player's ring: head 36, size 4 and added 2 give
    // slots 0 and 1.
    const MusicEntry& entry =
        player.m_queue[(player.m_head + player.m_size - added + i) % kCapacity];
    m_queue[(m_head + m_size) % kCapacity] = entry;
    ++m_size;
    if (entry.kind == MusicEntry::Kind::Note) ++m_notes_waiting;
  }
  m_queued = player.m_queued;
  return true;
}

void MusicPlayer::tick() {
  std::lock_guard lock(m_mutex);
  m_drain.tick();
}

MusicPlayer::Drain MusicPlayer::drain() const {
  std::lock_guard lock(m_mutex);
  return m_drain;
}

std::uint16_t MusicPlayer::divisor() const {
  std::lock_guard lock(m_mutex);
  return m_drain.m_divisor;
}

bool MusicPlayer::playing() const {
  std::lock_guard lock(m_mutex);
  return m_drain.m_started;
}

bool MusicPlayer::as_new() const {
  std::lock_guard lock(m_mutex);
  const Drain& d = m_drain;
  return !d.m_started && d.m_size == 0 && !d.m_sounding && m_settings == MusicSettings{};
}

}  // namespace kelmori

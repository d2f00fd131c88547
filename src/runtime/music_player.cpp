// SPDX-License-Identifier: MIT
#include "runtime/music_player.h"

namespace kelmori {

bool MusicPlayer::enqueue(const MusicEntry& entry) {
  std::lock_guard lock(m_mutex);
  if (m_size == kCapacity) return false;
  m_queue[(m_head + m_size) % kCapacity] = entry;
  ++m_size;
  if (entry.kind == MusicEntry::Kind::Note) ++m_notes_waiting;
  return true;
}

void MusicPlayer::start() {
  std::lock_guard lock(m_mutex);
  if (m_size > 0) m_started = true;
}

bool MusicPlayer::full() const {
  std::lock_guard lock(m_mutex);
  return m_size == kCapacity;
}

bool MusicPlayer::foreground_may_return() const {
  std::lock_guard lock(m_mutex);
  if (!m_started) return m_size == 0;
  return m_notes_waiting <= 1 && m_sounding && m_ticks_left <= 1;
}

void MusicPlayer::stop() {
  std::lock_guard lock(m_mutex);
  m_head = m_size = 0;
  m_notes_waiting = 0;
  m_started = m_sounding = false;
  m_ticks_left = m_divisor = 0;
}

void MusicPlayer::tick() {
  std::lock_guard lock(m_mutex);
  if (!m_started) return;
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

std::uint16_t MusicPlayer::divisor() const {
  std::lock_guard lock(m_mutex);
  return m_divisor;
}

bool MusicPlayer::playing() const {
  std::lock_guard lock(m_mutex);
  return m_started;
}

bool MusicPlayer::as_new() const {
  std::lock_guard lock(m_mutex);
  return !m_started && m_size == 0 && !m_sounding && m_settings == MusicSettings{};
}

}  // namespace kelmori

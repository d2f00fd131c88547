// SPDX-License-Identifier: MIT
#pragma once
#include <array>
#include <cstdint>
#include <mutex>

#include "runtime/music_string.h"

namespace kelmori {

// The note queue and its drain. The program's side queues entries and asks when to go on; the
// sound side calls tick() on every music tick, from whatever thread drives the sound, and
// reads the tone now sounding. Each side holds the other off while it touches the queue.
class MusicPlayer {
 public:
  static constexpr std::size_t kCapacity = 38;

  // Program side.
  // Adds an entry; false when the queue is full.
  bool enqueue(const MusicEntry& entry);
  // Sound starts: the first queued entry begins at the next music tick.
  void start();
  bool full() const;
  // The foreground play call may return: at most one note waits in the queue and the entry
  // now sounding has at most one tick left (or nothing sounds any more).
  bool foreground_may_return() const;
  // Silences the tone and releases the queue (end of the program).
  void stop();
  MusicSettings& settings() { return m_settings; }
  // Nothing was ever queued and the settings are the first ones: as a new player.
  bool as_new() const;

  // The queue and its drain as a plain value: a copy runs on ahead of the player, telling the
  // tone of the ticks to come while the program adds nothing, and leaves the player as it is.
  class Drain {
   public:
    void tick();
    std::uint16_t divisor() const { return m_divisor; }
    bool playing() const { return m_started; }
    // A copy run on ahead takes up the entries the program queued on `player` since it was
    // made, behind its own: false when that cannot tell the player's future any more (the
    // program started or stopped the sound, or the copy ran empty before they came).
    bool follow(const Drain& player);

   private:
    friend class MusicPlayer;
    std::uint64_t m_queued = 0;   // entries ever queued
    std::uint64_t m_changes = 0;  // starts and stops
    std::array<MusicEntry, kCapacity> m_queue{};
    std::size_t m_head = 0;
    std::size_t m_size = 0;
    int m_notes_waiting = 0;
    bool m_started = false;
    bool m_sounding = false;  // an entry is current
    std::uint16_t m_ticks_left = 0;
    std::uint16_t m_divisor = 0;
  };

  // Sound side.
  void tick();
  // A copy of the queue and its drain as they stand.
  Drain drain() const;
  // The timer divisor of the tone now sounding, 0 when silent.
  std::uint16_t divisor() const;
  // True from the start of sound until the queue runs empty.
  bool playing() const;

 private:
  mutable std::mutex m_mutex;
  Drain m_drain;
  MusicSettings m_settings;  // touched by the program side only
};

}  // namespace kelmori

// SPDX-License-Identifier: MIT
#pragma once
#include <condition_variable>
#include <mutex>
#include <thread>

#include "host/sound/music_drive.h"
#include "host/sound/tick_clock.h"

namespace kelmori {

// The music tick without a sound device: a thread that ticks the music on the steady clock, so
// a tune still takes its time when nothing can be heard.
class SilentTicker {
 public:
  SilentTicker(TickClock& clock, MusicDrive& drive);
  ~SilentTicker();
  SilentTicker(const SilentTicker&) = delete;
  SilentTicker& operator=(const SilentTicker&) = delete;

 private:
  void run();

  TickClock& m_clock;
  MusicDrive& m_drive;
  std::mutex m_mutex;
  std::condition_variable m_stop_requested;
  bool m_stop = false;
  std::thread m_thread;
};

}  // namespace kelmori

// SPDX-License-Identifier: MIT
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "host/virtual_time/virtual_machine.h"
#include "runtime/runtime.h"

namespace kelmori::testing {

// A virtual machine that tells the test about every picture the program puts on view, with
// the virtual time at that moment, before the machine spends the frame's time.
class WatchedMachine : public VirtualMachine {
 public:
  using Watcher = std::function<void(std::int64_t now, const FrameView& view, bool page_copy)>;

  WatchedMachine(Settings settings, Watcher watcher)
      : VirtualMachine(std::move(settings)), m_watcher(std::move(watcher)) {}

  void show(const FrameView& view, bool page_copy) override {
    if (m_watcher) m_watcher(now(), view, page_copy);
    VirtualMachine::show(view, page_copy);
  }

 private:
  Watcher m_watcher;
};

// Default settings of a test run: 60 frames a second, starting at noon.
inline VirtualMachine::Settings test_settings() {
  return {.fps = 60, .start_time_of_day = system_ticks_at(12 * 3600)};
}

inline double seconds(std::int64_t counts) {
  return static_cast<double>(counts) / kTimerHz;
}
inline std::int64_t counts(double seconds) {
  return static_cast<std::int64_t>(seconds * kTimerHz + 0.5);
}

}  // namespace kelmori::testing

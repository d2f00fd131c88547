// SPDX-License-Identifier: MIT
#pragma once
#include "host/command_line/options.h"
#include "host/virtual_time/virtual_machine.h"
#include "runtime/timing.h"

namespace kelmori {

// The virtual machine's settings for a recording of a stretch of the run: its frame rate, its
// start time of day, the scripted keys, and with --to the run ending there.
inline VirtualMachine::Settings recording_run(const Options& options) {
  return {.fps = options.fps,
          .start_time_of_day = system_ticks_at(options.start_seconds),
          .keys = options.keys,
          .end_at = options.to};
}

}  // namespace kelmori

// SPDX-License-Identifier: MIT
#pragma once
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>

namespace kelmori {

// How the program's side of a machine on real time sleeps, and how the host's side wakes it:
// natively a condition variable between the program's thread and the host's, on the page the
// browser's turns of its event loop (the program gives the page back through Asyncify).
class ProgramSleep {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  virtual ~ProgramSleep() = default;
  // With `lock` held: sleeps until woken, or until `until` (on the machine's steady clock) at
  // the latest; `lock` is held again on return. May return early: callers look again.
  virtual void sleep(std::unique_lock<std::mutex>& lock, std::optional<TimePoint> until) = 0;
  // From any side: a sleep in progress looks again.
  virtual void wake() = 0;
  // With `lock` held, at every page copy, `counts` into the program's time; `paced` when the
  // copy then waits for its frame slot. On the page a test may hold the demo there, and with
  // --fps max the program gives the browser a turn now and then.
  virtual void page_copied(std::unique_lock<std::mutex>& /*lock*/, std::int64_t /*counts*/,
                           bool /*paced*/) {}
};

}  // namespace kelmori

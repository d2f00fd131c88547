// SPDX-License-Identifier: MIT
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "host/session/program_sleep.h"
#include "host/session/real_time_session.h"
#include "host/sound/tone_feed.h"

namespace kelmori::testing {

// Real time on virtual time: a session's machine whose steady clock moves only while the
// program sleeps, straight to the end of each sleep, with the sound's feed filled up to there
// as a sound device would ask for it. One thread and no device, so a real-time session's
// frames, clock and samples are the same on every run and can be set beside the recorder's.
class SteppedTime : public ProgramSleep {
 public:
  using Clock = std::chrono::steady_clock;

  SteppedTime() = default;

  // The steady clock the session's settings take.
  TickClock::SteadyNow steady_now() {
    return [this] { return m_now; };
  }
  TimePoint now() const { return m_now; }
  // The sound from here on: `machine`'s music drive, made at `tone`'s rate.
  void hear(RealTimeMachine& machine, const ToneSettings& tone);
  const std::vector<std::int16_t>& samples() const { return m_samples; }
  // The samples since the feed last went to another moment (a seek's hand-over), and the
  // feed's number of the first of them: the recorder's sample there.
  const std::vector<std::int16_t>& since_resume() const { return m_since_resume; }
  std::int64_t resumed_at() const { return m_resumed_at; }

  // Whether the samples are kept for samples() and since_resume(); a long run that only
  // wants them made (a benchmark of many loops) makes them into a scratch buffer.
  bool keep_samples = true;

  // Called on the program's thread, with nothing locked: after each sleep, and at each page
  // copy (with the program's time then), before the copy waits for its slot.
  std::function<void()> after_sleep;
  std::function<void(std::int64_t counts)> on_page_copy;

  void sleep(std::unique_lock<std::mutex>& lock, std::optional<TimePoint> until) override;
  void wake() override {}
  void page_copied(std::unique_lock<std::mutex>& lock, std::int64_t counts, bool paced) override;

 private:
  TimePoint m_origin = Clock::time_point{} + std::chrono::hours(1);
  TimePoint m_now = m_origin;
  std::optional<ToneFeed> m_feed;
  int m_rate = 48000;
  std::vector<std::int16_t> m_samples;
  std::vector<std::int16_t> m_since_resume;
  std::int64_t m_resumed_at = 0;
  std::int64_t m_made = 0;  // samples made, kept or not
  std::vector<std::int16_t> m_scratch;
};

// The survey of a run from noon at 60 frames a second, ready.
std::shared_future<DemoTimeline> ready_survey(std::int64_t start_time_of_day);

}  // namespace kelmori::testing

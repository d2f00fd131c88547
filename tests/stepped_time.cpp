// SPDX-License-Identifier: MIT
#include "stepped_time.h"

namespace kelmori::testing {

void SteppedTime::hear(RealTimeMachine& machine, const ToneSettings& tone) {
  m_feed.emplace(tone, machine.music_drive());
  m_rate = tone.sample_rate;
}

void SteppedTime::sleep(std::unique_lock<std::mutex>& lock, std::optional<TimePoint> until) {
  // A sleep with no end would be woken by a host; here time goes on a millisecond.
  const TimePoint to = std::max(until.value_or(m_now + std::chrono::milliseconds(1)),
                                m_now + std::chrono::nanoseconds(1));
  lock.unlock();
  // The samples up to the new moment, as a device asks for them, the music ticks with them.
  if (m_feed) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(to - m_origin).count();
    const std::int64_t due =
        static_cast<std::int64_t>(static_cast<__int128>(ns) * m_rate / 1'000'000'000);
    const std::int64_t made = m_made;
    if (due > made && !keep_samples) {
      m_scratch.resize(static_cast<std::size_t>(due - made));
      m_feed->fill(m_scratch.data(), due - made);
    } else if (due > made) {
      m_samples.resize(static_cast<std::size_t>(due));
      const std::int64_t before = m_feed->samples();
      m_feed->fill(m_samples.data() + made, due - made);
      const std::int64_t first = m_feed->samples() - (due - made);
      if (first != before) {
        m_since_resume.clear();
        m_resumed_at = first;
      }
      m_since_resume.insert(m_since_resume.end(), m_samples.begin() + made, m_samples.end());
    }
    m_made = std::max(m_made, due);
  }
  m_now = to;
  if (after_sleep) after_sleep();
  lock.lock();
}

void SteppedTime::page_copied(std::unique_lock<std::mutex>& lock, std::int64_t counts, bool) {
  if (!on_page_copy) return;
  lock.unlock();
  on_page_copy(counts);
  lock.lock();
}

std::shared_future<DemoTimeline> ready_survey(std::int64_t start_time_of_day) {
  std::promise<DemoTimeline> ready;
  ready.set_value(survey_timeline({.fps = 60, .start_time_of_day = start_time_of_day}));
  return ready.get_future().share();
}

}  // namespace kelmori::testing

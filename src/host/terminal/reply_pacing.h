// SPDX-License-Identifier: MIT
#pragma once
#include <chrono>
#include <deque>

namespace kelmori {

// Paces the pictures on the far end of the link, the terminal itself: each picture goes out
// followed by a query (primary device attributes) that the terminal answers only once it has
// taken every byte before it, and no new picture goes while more than one is unanswered. So
// what waits in the link (an SSH connection's buffers, a slow line) is never more than a picture
// or two, however large the link's buffers: the picture stays close behind the demo, and the
// pictures the link has no room for are dropped.
//
// A terminal that has not answered yet (none at the start, or it never does) is paced at the
// near end only, as the writer takes the pictures; its first answer turns the pacing on. The
// answers to a terminal that answered once and then gives none for a long while are taken as
// lost, so that the picture goes on.
class ReplyPacing {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  // Whether the terminal answered the queries at the start.
  explicit ReplyPacing(bool answering) : m_answering(answering) {}

  // A picture went out with its query.
  void asked(TimePoint now);
  // The terminal answered the oldest query unanswered.
  void answered(TimePoint now);
  // Whether a new picture may go out.
  bool ready(TimePoint now);
  // The answers still to come are lost (the terminal's input was dropped after a stop).
  void forget() { m_asked.clear(); }
  // Whether no answer is still awaited.
  bool settled() const { return !m_answering || m_asked.empty(); }

  bool answering() const { return m_answering; }
  std::size_t unanswered() const { return m_asked.size(); }

  // No answer for this long to a terminal that did answer: the answers are taken as lost.
  static constexpr auto kLostAfter = std::chrono::seconds(5);
  // The pictures that may be unanswered when a new one goes.
  static constexpr std::size_t kBudget = 1;

 private:
  bool m_answering;
  std::deque<TimePoint> m_asked;  // when each unanswered query went, the oldest first
  TimePoint m_last_answer{};
};

}  // namespace kelmori

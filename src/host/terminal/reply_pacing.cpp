// SPDX-License-Identifier: MIT
#include "host/terminal/reply_pacing.h"

#include <algorithm>

namespace kelmori {
namespace {

constexpr std::size_t kMostKept = 4096;

}  // namespace

void ReplyPacing::asked(TimePoint now) {
  m_asked.push_back(now);
}

void ReplyPacing::answered(TimePoint now) {
  if (!m_answering) {
    // The first answer: what was asked before it, unpaced, is waited for from now on.
    m_answering = true;
  }
  m_last_answer = now;
  if (!m_asked.empty()) m_asked.pop_front();
}

bool ReplyPacing::ready(TimePoint now) {
  if (!m_answering) {
    // Kept, to be waited for should the terminal answer after all (late, over a slow link):
    // then what went out unpaced is still on its way.
    while (m_asked.size() > kMostKept) m_asked.pop_front();
    return true;
  }
  if (m_asked.size() <= kBudget) return true;
  if (now - std::max(m_asked.front(), m_last_answer) >= kLostAfter) {
    m_asked.clear();
    return true;
  }
  return false;
}

}  // namespace kelmori

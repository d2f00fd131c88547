// SPDX-License-Identifier: MIT
#pragma once
#include <cstdint>

namespace kelmori {

// The 24-bit linear congruential generator: x <- (214013 x + 2531011) mod 2^24, from 327680.
class RandomGenerator {
 public:
  static constexpr std::uint32_t kStartState = 327680;

  // The next value in [0, 1): the new state over 2^24, which a single holds exactly.
  float next() {
    m_state = (214013u * m_state + 2531011u) & 0xFFFFFFu;
    return static_cast<float>(m_state) / 16777216.0f;
  }
  std::uint32_t state() const { return m_state; }
  // Goes on from a state state() gave.
  void restore(std::uint32_t state) { m_state = state; }

 private:
  std::uint32_t m_state = kStartState;
};

}  // namespace kelmori

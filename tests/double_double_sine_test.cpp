// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "runtime/double_double_sine.h"

// The double-double sine and cosine that the WebAssembly build takes, run here on the extended
// format: within one unit in its last place of the C library's sinl and cosl, across the
// quadrants, at their edges and out to the largest angle it takes.
namespace kelmori {
namespace {

bool within_one_ulp(long double value, long double expected) {
  constexpr long double kInfinity = std::numeric_limits<long double>::infinity();
  return value == expected || value == std::nextafter(expected, kInfinity) ||
         value == std::nextafter(expected, -kInfinity);
}

void expect_close_to_library(long double x) {
  const double_double::LongSineCosine r = double_double::sine_cosine(x);
  EXPECT_TRUE(within_one_ulp(r.sine, std::sin(x)))
      << "sin(" << static_cast<double>(x) << "): " << r.sine << " against " << std::sin(x);
  EXPECT_TRUE(within_one_ulp(r.cosine, std::cos(x)))
      << "cos(" << static_cast<double>(x) << "): " << r.cosine << " against " << std::cos(x);
}

TEST(DoubleDoubleSine, WithinOneUlpOfTheLibrary) {
  std::mt19937_64 random(11);
  for (const double largest : {0.8, 8.0, 1000.0, double_double::kLargest}) {
    std::uniform_real_distribution<double> angle(-largest, largest);
    for (int i = 0; i < 20000; ++i) {
      // Extended angles with bits below a double's, as the scenes' sums have.
      expect_close_to_library(angle(random) + std::ldexp(angle(random), -60));
    }
  }
  // Either side of the quadrants' edges, where the reduction turns over, and zero.
  constexpr long double kQuarterPi = 0.785398163397448309615660845819875721L;
  for (int n = -40; n <= 40; ++n) {
    const long double edge = n * kQuarterPi;
    for (const long double step : {0.0L, 1e-12L, -1e-12L, 1e-3L, -1e-3L}) {
      expect_close_to_library(edge + step);
    }
  }
}

}  // namespace
}  // namespace kelmori

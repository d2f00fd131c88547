// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "runtime/double_double.h"

// The double-double class that stands in for the extended format in the WebAssembly build,
// checked here against binary128 (__float128), in which every normalised pair is exact: each
// operation within a small multiple of 2^-106 of the exact result, the conversions to double
// and single and the roundings to whole numbers exact, ties and all.
namespace kelmori {
namespace {

using Quad = __float128;

Quad exact(DoubleDouble x) {
  return static_cast<Quad>(x.hi()) + x.lo();
}

Quad magnitude(Quad x) {
  return x < 0 ? -x : x;
}

// Whole numbers, ties to even, in binary128's own rounding (for |x| below 2^112).
Quad quad_rint(Quad x) {
  const Quad shift = static_cast<Quad>(std::ldexp(1.0, 112));
  return x < 0 ? -((-x + shift) - shift) : (x + shift) - shift;
}
Quad quad_floor(Quad x) {
  const Quad nearest = quad_rint(x);
  return nearest > x ? nearest - 1 : nearest;
}

// hi is the nearest double to the exact value, so lo is at most half of hi's last place.
void expect_normalised(DoubleDouble x) {
  EXPECT_EQ(static_cast<double>(exact(x)), x.hi()) << x.hi() << " + " << x.lo();
}

// A random lo for hi: up to half of hi's last place, its own last bit no lower than hi's
// 107th, so that hi + lo is exact in binary128.
double random_lo(std::mt19937_64& random, double hi) {
  std::uniform_real_distribution<double> unit(-0.5, 0.5);
  const int last_bit = std::ilogb(hi) - 106;
  return std::ldexp(std::round(std::ldexp(unit(random), 53)), last_bit);
}

// A pair at an exponent from 2^-scale to 2^scale.
DoubleDouble random_pair(std::mt19937_64& random, int scale) {
  std::uniform_real_distribution<double> unit(-1, 1);
  std::uniform_int_distribution<int> exponent(-scale, scale);
  const double hi = std::ldexp(unit(random), exponent(random));
  return DoubleDouble{hi} + random_lo(random, hi);
}

TEST(DoubleDouble, OperationsAreWithinTwoToTheMinus104OfTheExactResult) {
  std::mt19937_64 random(7);
  const Quad tolerance = static_cast<Quad>(std::ldexp(1.0, -104));
  for (const int scale : {0, 10, 60}) {
    for (int i = 0; i < 20000; ++i) {
      const DoubleDouble a = random_pair(random, scale);
      DoubleDouble b = random_pair(random, scale);
      // Every fourth pair nearly cancels a, where a sum keeps only the low bits: its hi within
      // a few units of -a's.
      if (i % 4 == 0) {
        const double hi = -a.hi() + (i % 3 - 1) * std::ldexp(std::fabs(a.hi()), -52);
        b = DoubleDouble{hi} + random_lo(random, hi);
      }
      const struct {
        const char* name;
        DoubleDouble result;
        Quad expected;
      } cases[] = {
          {"+", a + b, exact(a) + exact(b)},           {"-", a - b, exact(a) - exact(b)},
          {"*", a * b, exact(a) * exact(b)},           {"/", a / b, exact(a) / exact(b)},
          {"+ double", a + b.hi(), exact(a) + b.hi()}, {"* double", a * b.hi(), exact(a) * b.hi()},
          {"/ double", a / b.hi(), exact(a) / b.hi()},
      };
      for (const auto& c : cases) {
        const Quad error = magnitude(exact(c.result) - c.expected);
        EXPECT_LE(error, tolerance * magnitude(c.expected))
            << static_cast<double>(a) << " " << c.name << " " << static_cast<double>(b) << ": "
            << static_cast<double>(exact(c.result)) << " against "
            << static_cast<double>(c.expected) << ", off by " << static_cast<double>(error);
        expect_normalised(c.result);
      }
      EXPECT_EQ(a < b, exact(a) < exact(b));
      EXPECT_EQ(a <= b, exact(a) <= exact(b));
      EXPECT_EQ(a == a, true);
      EXPECT_EQ(a > b, exact(a) > exact(b));
      EXPECT_EQ(static_cast<double>(a), static_cast<double>(exact(a)));
      EXPECT_EQ(static_cast<float>(a), static_cast<float>(exact(a)));
      const DoubleDouble whole = a * 1e6;
      EXPECT_EQ(exact(rint(whole)), quad_rint(exact(whole))) << static_cast<double>(whole);
      EXPECT_EQ(exact(floor(whole)), quad_floor(exact(whole))) << static_cast<double>(whole);
    }
  }
}

// Sums that x87 would round twice are exact here: an integer plus a fraction far below it.
TEST(DoubleDouble, SumsOfDoublesAreExactAndIntegersConvertExactly) {
  const DoubleDouble sum = DoubleDouble{0x1p60} + 0x1p-60;
  EXPECT_EQ(exact(sum), static_cast<Quad>(0x1p60) + static_cast<Quad>(0x1p-60));
  const long long big = (1LL << 62) + 1;
  EXPECT_EQ(exact(DoubleDouble{big}), static_cast<Quad>(big));
  EXPECT_EQ(exact(DoubleDouble{-big}), -static_cast<Quad>(big));
  const long double extended = 1.0L + 0x1p-63L;
  EXPECT_EQ(static_cast<long double>(DoubleDouble{extended}), extended);
}

// A hi exactly halfway between two singles rounds by lo's sign, however small lo is; a hi off
// the halfway point rounds as itself.
TEST(DoubleDouble, ConvertsToTheNearestSingleWhereHiIsAHalfwayPoint) {
  constexpr double kTiny = 0x1p-80;
  const double halfway = 1 + 0x1p-24;           // between 1 and 1 + 2^-23
  const double halfway_even = 1 + 3 * 0x1p-24;  // between 1 + 2^-23 and 1 + 2^-22
  const double below_one = 1 - 0x1p-25;         // between 1 - 2^-24 and 1, across a binade
  const double smallest = std::numeric_limits<float>::denorm_min();
  const struct {
    double hi, lo;
  } cases[] = {
      {halfway, 0},
      {halfway, kTiny},
      {halfway, -kTiny},
      {-halfway, kTiny},
      {-halfway, -kTiny},
      {halfway_even, 0},
      {halfway_even, kTiny},
      {halfway_even, -kTiny},
      {below_one, kTiny},
      {below_one, -kTiny},
      {-below_one, kTiny},
      {smallest / 2, 0x1p-200},
      {smallest / 2, -0x1p-200},
      {-smallest / 2, 0x1p-200},
      {1 + 0x1p-30, -kTiny},
      {1e30, 1e13},
      {0, 0},
  };
  for (const auto& c : cases) {
    const DoubleDouble x = DoubleDouble{c.hi} + c.lo;
    EXPECT_EQ(static_cast<float>(x), static_cast<float>(exact(x))) << c.hi << " + " << c.lo;
    EXPECT_EQ(static_cast<double>(x), static_cast<double>(exact(x)));
  }
}

// Halves and near-halves at both signs, whole numbers with a fraction in lo, ties to even.
TEST(DoubleDouble, RoundsToWholeNumbersExactly) {
  const struct {
    double hi, lo;
  } cases[] = {
      {2.5, 0},           {3.5, 0},        {-2.5, 0},    {2.5, 0x1p-60},  {2.5, -0x1p-60},
      {-2.5, 0x1p-60},    {-3.5, 0x1p-60}, {3, 0x1p-60}, {3, -0x1p-60},   {0x1p52 + 1, 0.5},
      {0x1p52 + 1, -0.5}, {0x1p52, 0.5},   {0x1p53, 1},  {0x1p60, 0.5},   {0x1p60, -1.5},
      {0x1p60, 2.5},      {-0.5, 0},       {-0.25, 0},   {0.5, -0x1p-70}, {-32768.5, 0x1p-40},
  };
  for (const auto& c : cases) {
    const DoubleDouble x = DoubleDouble{c.hi} + c.lo;
    EXPECT_EQ(exact(rint(x)), quad_rint(exact(x))) << c.hi << " + " << c.lo;
    EXPECT_EQ(exact(floor(x)), quad_floor(exact(x))) << c.hi << " + " << c.lo;
    expect_normalised(rint(x));
  }
  EXPECT_TRUE(std::signbit(rint(DoubleDouble{-0.25}).hi()));
  EXPECT_FALSE(rint(DoubleDouble{NAN}) == rint(DoubleDouble{NAN}));
}

}  // namespace
}  // namespace kelmori

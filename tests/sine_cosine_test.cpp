// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "runtime/numeric.h"
#include "scene_numbers.h"

// The runtime's extended sine and cosine against the C library's: within one unit in the last
// place everywhere, and the same singles stored wherever the scenes store them.
// tests/checks/scene_numbers_check.cpp runs the scenes' part of this over every angle they
// can ever reach.
namespace kelmori {
namespace {

using testing::library_sine_cosine;

bool within_one_ulp(Extended value, Extended expected) {
  constexpr Extended kInfinity = std::numeric_limits<Extended>::infinity();
  return value == expected || value == std::nextafter(expected, kInfinity) ||
         value == std::nextafter(expected, -kInfinity);
}

void expect_close_to_library(Extended x) {
  const SineCosine fast = sine_cosine(x);
  const SineCosine library = library_sine_cosine(x);
  EXPECT_TRUE(within_one_ulp(fast.sine, library.sine))
      << "sin(" << static_cast<double>(x) << "): " << fast.sine << " against " << library.sine;
  EXPECT_TRUE(within_one_ulp(fast.cosine, library.cosine))
      << "cos(" << static_cast<double>(x) << "): " << fast.cosine << " against " << library.cosine;
}

TEST(SineCosine, WithinOneUlpOfTheLibraryAcrossItsRange) {
  std::mt19937_64 random(7);
  for (const Extended largest : {0.78L, 8.0L, 1000.0L, 300000.0L, 16777216.0L}) {
    std::uniform_real_distribution<double> angle(-static_cast<double>(largest),
                                                 static_cast<double>(largest));
    for (int i = 0; i < 20000; ++i) expect_close_to_library(angle(random));
  }
}

// Next to a multiple of pi/2 the sine or the cosine is tiny, and only a reduction against a pi
// of far more bits than the format's keeps its leading bits (the FPU's own 66-bit pi does not).
TEST(SineCosine, KeepsItsBitsNextToMultiplesOfHalfPi) {
  const Extended half_pi = 1.57079632679489661923132169163975144L;
  for (const std::int64_t n : {1, 2, 3, 4, 7, 100, 1001, 65536, 1000003, 10000000}) {
    const Extended nearest = static_cast<Extended>(n) * half_pi;
    for (const Extended x : {nearest, std::nextafter(nearest, Extended{0}),
                             std::nextafter(nearest, Extended{1e30L}), -nearest}) {
      expect_close_to_library(x);
    }
  }
}

TEST(SineCosine, EdgesAreTheLibrarys) {
  constexpr Extended kInfinity = std::numeric_limits<Extended>::infinity();
  // Zero keeps its sign; beyond 2^24 radians the library answers itself.
  const Extended exact[] = {0.0L, -0.0L, 1e-4000L, 0x1p24L + 1, -1e30L, 1e4000L};
  for (const Extended x : exact) {
    const SineCosine fast = sine_cosine(x);
    const SineCosine library = library_sine_cosine(x);
    EXPECT_EQ(fast.sine, library.sine) << static_cast<double>(x);
    EXPECT_EQ(std::signbit(fast.sine), std::signbit(library.sine)) << static_cast<double>(x);
    EXPECT_EQ(fast.cosine, library.cosine) << static_cast<double>(x);
  }
  for (const Extended x : {kInfinity, -kInfinity, std::numeric_limits<Extended>::quiet_NaN()}) {
    EXPECT_TRUE(std::isnan(sine_cosine(x).sine));
    EXPECT_TRUE(std::isnan(sine_cosine(x).cosine));
  }
  EXPECT_EQ(sine(0.5L), sine_cosine(0.5L).sine);
  EXPECT_EQ(cosine(0.5L), sine_cosine(0.5L).cosine);
}

#if KELMORI_X87_SINE_COSINE
// The last angle's answer is kept: asking again, or for two angles in turn, gives each angle
// exactly what computing it afresh gives.
TEST(SineCosine, AnAngleAskedForAgainGetsItsOwnAnswer) {
  for (const Extended x : {3.0L, 3.0L, 9.5L, 3.0L, 9.5L, 9.5L, -3.0L}) {
    const SineCosine kept = sine_cosine(x);
    const SineCosine afresh = x87::reduced_sine_cosine(x);
    EXPECT_EQ(kept.sine, afresh.sine) << static_cast<double>(x);
    EXPECT_EQ(kept.cosine, afresh.cosine) << static_cast<double>(x);
  }
}
#endif

// The star and the cube over the first 15 s at 1000 frames a second, and then every 1001st
// frame of the next four million, where the window at its fastest takes them.
TEST(SineCosine, TheTurningScenesStoreWhatTheyStoredWithTheLibrary) {
  float turn = 0;
  for (int frame = 1; frame <= 4'000'000; ++frame) {
    turn = testing::next_turn(turn);
    if (frame > 15'000 && frame % 1001 != 0) continue;
    ASSERT_EQ(testing::star_frame(turn, sine_cosine),
              testing::star_frame(turn, library_sine_cosine))
        << "star at frame " << frame;
    ASSERT_EQ(testing::cube_turn(turn, sine_cosine), testing::cube_turn(turn, library_sine_cosine))
        << "cube at frame " << frame;
  }
}

// The blob's line ends for its 47 directions over a spread of the radii it takes.
TEST(SineCosine, TheBlobStoresWhatItStoredWithTheLibrary) {
  for (const Extended angle : testing::blob_ray_angles()) {
    const SineCosine fast = sine_cosine(angle);
    const SineCosine library = library_sine_cosine(angle);
    for (float radius = 17.5f; radius < 82.5f; radius += 0.0173f) {
      for (const Extended distance : {Extended{radius}, Extended{radius} + 30}) {
        ASSERT_EQ(testing::blob_end(fast.cosine, distance, 160),
                  testing::blob_end(library.cosine, distance, 160))
            << static_cast<double>(angle) << " at " << radius;
        ASSERT_EQ(testing::blob_end(fast.sine, distance, 100),
                  testing::blob_end(library.sine, distance, 100))
            << static_cast<double>(angle) << " at " << radius;
      }
    }
  }
}

}  // namespace
}  // namespace kelmori

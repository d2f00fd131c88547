// SPDX-License-Identifier: MIT
#pragma once
#include <cfloat>
#include <cmath>
#include <cstdint>
#if defined(__SSE__) && defined(__x86_64__)
#include <xmmintrin.h>
#endif

#include "runtime/double_double_sine.h"
#include "runtime/program_end.h"

// WebAssembly has no x87, and its long double is binary128 in software: there the extended
// format is stood in for by double-double arithmetic, finer still and many times faster.
#if defined(__wasm__)
#define KELMORI_DOUBLE_DOUBLE_EXTENDED 1
#include "runtime/double_double.h"
#endif

namespace kelmori {

// The scenes' numbers: singles and doubles are stored as float and double, and every
// expression is evaluated in x87 extended precision (long double on x86-64) and rounded
// when stored.
#if KELMORI_DOUBLE_DOUBLE_EXTENDED
using Extended = DoubleDouble;

inline std::int16_t round_to_int16(Extended value) {
  const Extended rounded = rint(value);
  if (!(rounded >= -32768 && rounded <= 32767)) throw RuntimeError(kOverflow);
  return static_cast<std::int16_t>(static_cast<double>(rounded));
}
// A single is a double exactly, and rounds as one.
inline std::int16_t round_to_int16(float value) {
  const double rounded = std::rint(static_cast<double>(value));
  if (!(rounded >= -32768 && rounded <= 32767)) throw RuntimeError(kOverflow);
  return static_cast<std::int16_t>(rounded);
}
inline Extended floor_value(Extended value) {
  return floor(value);
}
#else
using Extended = long double;

// Round to a 16-bit signed integer, to nearest with ties to even (2.5 gives 2, -2.5 gives -2).
// A value outside the 16-bit range is the run-time error "Overflow".
//
// rint rounds in the current rounding mode, which nothing changes from to-nearest-even, so it
// gives what nearbyint gives; it compiles to one frndint, where nearbyint is a library call
// that saves and restores the x87 environment to keep the inexact flag, which nothing reads.
//
// On x87 one fistp rounds and converts in that same mode; a NaN, an infinity or a value beyond
// the 64-bit range gives its "integer indefinite", the most negative value, which fails the
// range check as it should.
inline std::int16_t round_to_int16(Extended value) {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
  std::int64_t rounded;
  asm("fistpll %0" : "=m"(rounded) : "t"(value) : "st");
  if (rounded < -32768 || rounded > 32767) throw RuntimeError(kOverflow);
  return static_cast<std::int16_t>(rounded);
#else
  const Extended rounded = std::rint(value);
  if (!(rounded >= -32768.0L && rounded <= 32767.0L)) throw RuntimeError(kOverflow);
  return static_cast<std::int16_t>(rounded);
#endif
}

// The same for a single, which every point of the display statements is. On x86-64 one
// cvtss2si rounds it in SSE's rounding mode, to nearest with ties to even like the x87's,
// which nothing changes either; a NaN, an infinity or a value beyond the 32-bit range gives
// its "integer indefinite", the most negative value, which fails the range check as it should.
inline std::int16_t round_to_int16(float value) {
#if defined(__SSE__) && defined(__x86_64__)
  const int rounded = _mm_cvtss_si32(_mm_set_ss(value));
  if (rounded < -32768 || rounded > 32767) throw RuntimeError(kOverflow);
  return static_cast<std::int16_t>(rounded);
#else
  return round_to_int16(Extended{value});
#endif
}

// The largest whole number not above the value, kept as a floating value (-0.5 gives -1).
//
// The nearest whole number, less one where it lies above the value: the same as std::floor for
// every value, and one frndint, where std::floor on x87 switches the rounding mode there and
// back with two control-word loads that stall the FPU (about 50 ns a call here).
inline Extended floor_value(Extended value) {
  const Extended nearest = std::rint(value);
  return nearest > value ? nearest - 1 : nearest;
}
#endif

// The sine and cosine of one angle in radians, in extended precision.
struct SineCosine {
  Extended sine, cosine;
};

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define KELMORI_X87_SINE_COSINE 1
#endif

#if KELMORI_X87_SINE_COSINE
namespace x87 {

// The rounded sum of a and b, and what the rounding left out: their exact sum is sum + error.
inline void two_sum(Extended a, Extended b, Extended& sum, Extended& error) {
  sum = a + b;
  const Extended b_part = sum - a;
  error = (a - (sum - b_part)) + (b - b_part);
}

// The FPU's own FSINCOS, for an angle within about pi/4 of 0, where it is accurate to the
// last bit or so. Farther out it reduces the angle with a 66-bit pi, which loses bits near
// every multiple of pi/2, so the caller reduces the angle first.
inline SineCosine fsincos(Extended x) {
  Extended sine, cosine;
  asm("fsincos" : "=t"(cosine), "=u"(sine) : "0"(x));
  return {sine, cosine};
}

// The sine and cosine by the FPU, the angle reduced first where it lies beyond pi/4.
inline SineCosine reduced_sine_cosine(Extended x) {
  constexpr Extended kQuarterPi = 0xc90fdaa22168c235p-64L;
  constexpr Extended kTwoOverPi = 0xa2f9836e4e44152ap-64L;
  // pi/2 as the sum of three parts; the first two have 40 significant bits, so that their
  // products with a quadrant number below 2^24 are exact.
  constexpr Extended kHalfPi1 = 0xc90fdaa221p-39L;
  constexpr Extended kHalfPi2 = 0xd18469898cp-80L;
  constexpr Extended kHalfPi3 = 0xc51701b839a25205p-144L;
  constexpr Extended kLargest = 0x1p24L;
  const Extended magnitude = std::fabs(x);
  if (magnitude <= kQuarterPi) return x87::fsincos(x);
  if (!(magnitude <= kLargest)) return {std::sin(x), std::cos(x)};
  // x = n pi/2 + r: r as r_high + r_low, to twice the extended format's precision.
  const Extended n = std::rint(x * kTwoOverPi);
  const Extended first = x - n * kHalfPi1;  // exact: x lies within pi/4 of n * kHalfPi1
  Extended high, low;
  x87::two_sum(first, -(n * kHalfPi2), high, low);
  Extended r_high, r_low;
  x87::two_sum(high, -(n * kHalfPi3), r_high, r_low);
  r_low += low;
  const SineCosine r = x87::fsincos(r_high);
  const Extended sine = r.sine + r.cosine * r_low;
  const Extended cosine = r.cosine - r.sine * r_low;
  switch (static_cast<std::int32_t>(n) & 3) {
    case 0:
      return {sine, cosine};
    case 1:
      return {cosine, -sine};
    case 2:
      return {-sine, -cosine};
    default:
      return {-cosine, sine};
  }
}

}  // namespace x87
#endif

// As accurate as the C library's sinl and cosl (within about one unit in the last place of
// the extended format), several times faster on x87: the angle is reduced to within pi/4 of
// 0 against a 144-bit pi/2, exactly enough for the whole range the scenes reach, and FSINCOS
// does the rest. Beyond 2^24 radians, and where there is no x87, the C library's functions;
// where long double is binary128 in software, double-double arithmetic up to 2^20 radians.
inline SineCosine sine_cosine(Extended x) {
#if KELMORI_X87_SINE_COSINE
  // Zero, of either sign, is its own sine; the FPU gives the same.
  if (x == 0) return {x, 1};
  // A scene may ask again for the angle it just asked for (the cube turns about two axes by
  // the same angle): the last angle and its result are kept, one pair for each thread.
  static thread_local Extended last_angle = NAN;
  static thread_local SineCosine last_result;
  if (x == last_angle) return last_result;
  last_angle = x;
  last_result = x87::reduced_sine_cosine(x);
  return last_result;
#elif KELMORI_DOUBLE_DOUBLE_EXTENDED
  if (!(std::fabs(x.hi()) <= double_double::kLargest)) {
    const long double angle = static_cast<long double>(x);
    return {Extended{std::sin(angle)}, Extended{std::cos(angle)}};
  }
  const double_double::PairSineCosine r = double_double::sine_cosine(x.pair());
  return {Extended::from_pair(r.sine), Extended::from_pair(r.cosine)};
#elif LDBL_MANT_DIG == 113
  // binary128 in software: double-double arithmetic, some three times faster than the C
  // library's sinl and cosl there.
  if (!(std::fabs(x) <= double_double::kLargest)) return {std::sin(x), std::cos(x)};
  const double_double::LongSineCosine r = double_double::sine_cosine(x);
  return {r.sine, r.cosine};
#else
  return {std::sin(x), std::cos(x)};
#endif
}

inline Extended sine(Extended x) {
  return sine_cosine(x).sine;
}
inline Extended cosine(Extended x) {
  return sine_cosine(x).cosine;
}

}  // namespace kelmori

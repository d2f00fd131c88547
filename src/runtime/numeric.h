#pragma once
#include <cmath>
#include <cstdint>

#include "runtime/program_end.h"

namespace kelmori {

// The scenes' numbers: singles and doubles are stored as float and double, and every
// expression is evaluated in x87 extended precision (long double on x86-64) and rounded
// when stored.
using Extended = long double;

// Round to a 16-bit signed integer, to nearest with ties to even (2.5 gives 2, -2.5 gives -2).
// A value outside the 16-bit range is the run-time error "Overflow".
//
// rint rounds in the current rounding mode, which nothing changes from to-nearest-even, so it
// gives what nearbyint gives; it compiles to one frndint, where nearbyint is a library call
// that saves and restores the x87 environment to keep the inexact flag, which nothing reads.
inline std::int16_t round_to_int16(Extended value) {
  const Extended rounded = std::rint(value);
  if (!(rounded >= -32768.0L && rounded <= 32767.0L)) throw RuntimeError(kOverflow);
  return static_cast<std::int16_t>(rounded);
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

}  // namespace kelmori

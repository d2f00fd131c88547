// SPDX-License-Identifier: MIT
#pragma once
#include <cmath>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <limits>

#include "runtime/double_double_sine.h"

namespace kelmori {

// A number as the unevaluated sum of two doubles, hi + lo, kept normalised: hi is the exact
// value rounded to the nearest double (ties to even), so |lo| is at most half a unit in the
// last place of hi. It carries about 106 significant bits, more than the x87 extended format's
// 64, and each operation is a handful of hardware double operations, where a binary128 long
// double in software costs tens of nanoseconds: it stands in for the extended format where
// there is no x87 (the WebAssembly build).
//
// Sums and differences are accurate to about 2^-105 of the result, products and quotients to
// about 2^-103; the conversions to double and float, the rounding to a whole number and the
// comparisons are exact.
class DoubleDouble {
 public:
  constexpr DoubleDouble() = default;
  constexpr DoubleDouble(double value) : m_hi(value), m_lo(0) {}
  constexpr DoubleDouble(float value) : m_hi(value), m_lo(0) {}
  constexpr DoubleDouble(int value) : m_hi(value), m_lo(0) {}
  // Every 64-bit integer, exactly: the double nearest to it and the rest.
  constexpr DoubleDouble(long long value)
      : m_hi(static_cast<double>(value)),
        m_lo(static_cast<double>(value - static_cast<long long>(static_cast<double>(value)))) {}
  // A long double, to the pair's precision. Explicit, so that no expression mixes the two
  // formats by accident.
  explicit DoubleDouble(long double value)
      : m_hi(static_cast<double>(value)), m_lo(static_cast<double>(value - m_hi)) {}
  // From an exact sum whose hi is already the nearest double to it.
  static constexpr DoubleDouble from_normalised(double hi, double lo) {
    DoubleDouble pair;
    pair.m_hi = hi;
    pair.m_lo = lo;
    return pair;
  }
  static constexpr DoubleDouble from_pair(double_double::Pair p) {
    return from_normalised(p.hi, p.lo);
  }

  constexpr double hi() const { return m_hi; }
  constexpr double lo() const { return m_lo; }
  constexpr double_double::Pair pair() const { return {m_hi, m_lo}; }

  // The nearest double: hi, as the pair is normalised.
  explicit constexpr operator double() const { return m_hi; }
  // The nearest single to the exact value hi + lo. Rounding hi alone gives it, except where hi
  // lies exactly halfway between two singles: then lo, however small, decides.
  explicit operator float() const {
    const float nearest = static_cast<float>(m_hi);
    const double beyond = m_hi - nearest;  // exact: both lie within one single's unit
    if (beyond == 0 || m_lo == 0 || (beyond > 0) != (m_lo > 0) || !std::isfinite(nearest)) {
      return nearest;
    }
    // The exact value lies beyond hi, away from `nearest`: the single on that side wins if hi
    // is the halfway point between the two.
    const float other = step_away(nearest, beyond > 0);
    return static_cast<double>(other) - m_hi == beyond ? other : nearest;
  }
  explicit operator long double() const { return static_cast<long double>(m_hi) + m_lo; }

  friend constexpr DoubleDouble operator-(DoubleDouble a) {
    return from_normalised(-a.m_hi, -a.m_lo);
  }

  friend constexpr DoubleDouble operator+(DoubleDouble a, DoubleDouble b) {
    return from_pair(double_double::add(a.pair(), b.pair()));
  }
  friend constexpr DoubleDouble operator+(DoubleDouble a, double b) {
    const double_double::Pair sum = double_double::two_sum(a.m_hi, b);
    return from_pair(double_double::quick_two_sum(sum.hi, sum.lo + a.m_lo));
  }
  friend constexpr DoubleDouble operator+(double a, DoubleDouble b) { return b + a; }

  friend constexpr DoubleDouble operator-(DoubleDouble a, DoubleDouble b) { return a + -b; }
  friend constexpr DoubleDouble operator-(DoubleDouble a, double b) { return a + -b; }
  friend constexpr DoubleDouble operator-(double a, DoubleDouble b) { return -b + a; }

  friend constexpr DoubleDouble operator*(DoubleDouble a, DoubleDouble b) {
    return from_pair(double_double::multiply(a.pair(), b.pair()));
  }
  friend constexpr DoubleDouble operator*(DoubleDouble a, double b) {
    const double_double::Pair product = double_double::two_product(a.m_hi, b);
    return from_pair(double_double::quick_two_sum(product.hi, product.lo + a.m_lo * b));
  }
  friend constexpr DoubleDouble operator*(double a, DoubleDouble b) { return b * a; }

  // Three quotient digits, each from the remainder left by the ones before.
  friend constexpr DoubleDouble operator/(DoubleDouble a, DoubleDouble b) {
    const double first = a.m_hi / b.m_hi;
    DoubleDouble rest = a - b * first;
    const double second = rest.m_hi / b.m_hi;
    rest = rest - b * second;
    const double third = rest.m_hi / b.m_hi;
    return from_pair(double_double::quick_two_sum(first, second)) + third;
  }
  friend constexpr DoubleDouble operator/(DoubleDouble a, double b) { return a / DoubleDouble(b); }
  friend constexpr DoubleDouble operator/(double a, DoubleDouble b) { return DoubleDouble(a) / b; }

  // A long double operand would be taken to a double silently: mixing the two formats is
  // refused instead.
  template <std::same_as<long double> T>
  friend DoubleDouble operator+(DoubleDouble, T) = delete;
  template <std::same_as<long double> T>
  friend DoubleDouble operator+(T, DoubleDouble) = delete;
  template <std::same_as<long double> T>
  friend DoubleDouble operator-(DoubleDouble, T) = delete;
  template <std::same_as<long double> T>
  friend DoubleDouble operator-(T, DoubleDouble) = delete;
  template <std::same_as<long double> T>
  friend DoubleDouble operator*(DoubleDouble, T) = delete;
  template <std::same_as<long double> T>
  friend DoubleDouble operator*(T, DoubleDouble) = delete;
  template <std::same_as<long double> T>
  friend DoubleDouble operator/(DoubleDouble, T) = delete;
  template <std::same_as<long double> T>
  friend DoubleDouble operator/(T, DoubleDouble) = delete;

  DoubleDouble& operator+=(DoubleDouble b) { return *this = *this + b; }
  DoubleDouble& operator-=(DoubleDouble b) { return *this = *this - b; }
  DoubleDouble& operator*=(DoubleDouble b) { return *this = *this * b; }
  DoubleDouble& operator/=(DoubleDouble b) { return *this = *this / b; }

  // Normalised pairs compare as their his, and as their los where the his are equal; a NaN
  // compares unequal to everything.
  friend constexpr bool operator==(DoubleDouble a, DoubleDouble b) {
    return a.m_hi == b.m_hi && a.m_lo == b.m_lo;
  }
  friend constexpr bool operator<(DoubleDouble a, DoubleDouble b) {
    return a.m_hi < b.m_hi || (a.m_hi == b.m_hi && a.m_lo < b.m_lo);
  }
  friend constexpr bool operator>(DoubleDouble a, DoubleDouble b) { return b < a; }
  friend constexpr bool operator<=(DoubleDouble a, DoubleDouble b) {
    return a.m_hi < b.m_hi || (a.m_hi == b.m_hi && a.m_lo <= b.m_lo);
  }
  friend constexpr bool operator>=(DoubleDouble a, DoubleDouble b) { return b <= a; }

  // The whole number nearest to the value, ties to even.
  friend DoubleDouble rint(DoubleDouble a) {
    const double hi = std::rint(a.m_hi);
    if (hi != a.m_hi) {
      // hi has a fraction, so it lies below 2^52, where every half is a double: only a hi that
      // is itself a half can round the other way, by lo's sign.
      if (std::fabs(hi - a.m_hi) == 0.5 && a.m_lo != 0) {
        return a.m_lo > 0 ? std::ceil(a.m_hi) : std::floor(a.m_hi);
      }
      return hi;
    }
    // hi is whole: the fraction is lo's.
    double lo = std::rint(a.m_lo);
    if (std::fabs(a.m_lo - lo) == 0.5 && std::fmod(hi, 2) != 0) {
      // A tie, where lo's own even neighbour makes the sum odd: take the other one.
      lo = lo == std::floor(a.m_lo) ? std::ceil(a.m_lo) : std::floor(a.m_lo);
    }
    return from_pair(double_double::quick_two_sum(hi, lo));
  }
  friend DoubleDouble floor(DoubleDouble a) {
    const double hi = std::floor(a.m_hi);
    if (hi != a.m_hi) return hi;
    return from_pair(double_double::quick_two_sum(hi, std::floor(a.m_lo)));
  }
  friend constexpr DoubleDouble fabs(DoubleDouble a) { return a.m_hi < 0 ? -a : a; }

 private:
  // The single next to a finite one, farther from zero or nearer to it.
  static float step_away(float value, bool upward) {
    if (value == 0) {
      const float smallest = std::numeric_limits<float>::denorm_min();
      return upward ? smallest : -smallest;
    }
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    bits = (value > 0) == upward ? bits + 1 : bits - 1;
    float next;
    std::memcpy(&next, &bits, sizeof next);
    return next;
  }

  double m_hi = 0;
  double m_lo = 0;
};

}  // namespace kelmori

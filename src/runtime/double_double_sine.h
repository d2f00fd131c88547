// SPDX-License-Identifier: MIT
#pragma once
#include <cmath>

namespace kelmori::double_double {

// The extended sine and cosine where long double is IEEE binary128 computed in software (the
// WebAssembly build): there each long double operation costs tens of nanoseconds, and the C
// library's sinl and cosl about a microsecond each. Here the angle is reduced and both series
// summed in double-double arithmetic, pairs of hardware doubles that carry about 106 bits,
// accurate to about 2^-90: far finer than the extended format's 2^-64, so what the scenes
// store comes out as from any faithful extended sine.

// A number as the unevaluated sum hi + lo, |lo| at most half a unit in the last place of hi.
struct Pair {
  double hi, lo;
};

// a + b where |a| >= |b|, exactly, as a pair.
constexpr Pair quick_two_sum(double a, double b) {
  const double sum = a + b;
  return {sum, b - (sum - a)};
}

// a + b exactly, as a pair.
constexpr Pair two_sum(double a, double b) {
  const double sum = a + b;
  const double b_part = sum - a;
  return {sum, (a - (sum - b_part)) + (b - b_part)};
}

// a * b exactly, as a pair: Dekker's product, the factors split into halves of 26 bits (no
// fused multiply-add is assumed).
constexpr Pair two_product(double a, double b) {
  constexpr double kSplitter = 134217729.0;  // 2^27 + 1
  const double ca = kSplitter * a, cb = kSplitter * b;
  const double a_hi = ca - (ca - a), a_lo = a - a_hi;
  const double b_hi = cb - (cb - b), b_lo = b - b_hi;
  const double product = a * b;
  return {product, ((a_hi * b_hi - product) + a_hi * b_lo + a_lo * b_hi) + a_lo * b_lo};
}

// The sum, accurate also where the two nearly cancel.
constexpr Pair add(Pair a, Pair b) {
  const Pair high = two_sum(a.hi, b.hi);
  const Pair low = two_sum(a.lo, b.lo);
  Pair sum = quick_two_sum(high.hi, high.lo + low.hi);
  return quick_two_sum(sum.hi, sum.lo + low.lo);
}

// The sum, where |a| is well above |b| (as in a series whose terms fall fast).
constexpr Pair add_smaller(Pair a, Pair b) {
  const Pair sum = two_sum(a.hi, b.hi);
  return quick_two_sum(sum.hi, sum.lo + (a.lo + b.lo));
}

constexpr Pair multiply(Pair a, Pair b) {
  const Pair product = two_product(a.hi, b.hi);
  return quick_two_sum(product.hi, product.lo + (a.hi * b.lo + a.lo * b.hi));
}

constexpr Pair divide(Pair a, double b) {
  const double first = a.hi / b;
  const Pair back = two_product(first, b);
  const Pair rest = two_sum(a.hi, -back.hi);
  const double second = (rest.hi + (rest.lo - back.lo + a.lo)) / b;
  return quick_two_sum(first, second);
}

// The series' coefficients: (-1)^k / (2k + 1)! for the sine and (-1)^k / (2k)! for the cosine,
// k = 1 to 13, each as a pair.
struct Coefficients {
  Pair sine[14];
  Pair cosine[14];
};
constexpr Coefficients make_coefficients() {
  Coefficients c{};
  Pair inverse = {1, 0};  // 1 / n!
  for (int n = 1; n <= 27; ++n) {
    inverse = divide(inverse, n);
    const int k = n / 2;
    const Pair term = k % 2 == 0 ? inverse : Pair{-inverse.hi, -inverse.lo};
    if (n % 2 == 1 && k >= 1 && k <= 13) c.sine[k] = term;
    if (n % 2 == 0 && k <= 13) c.cosine[k] = term;
  }
  return c;
}
inline constexpr Coefficients kCoefficients = make_coefficients();

// Terms from this k on are below 2^-37 of the sum for |r| <= pi/4: summed in plain doubles,
// their rounding stays below 2^-90.
constexpr int kFirstPlainTerm = 7;

// sum over k = 1 to last of c[k] z^(k - 1), by Horner's rule.
inline Pair series(const Pair (&c)[14], int last, Pair z) {
  double tail = c[last].hi;
  for (int k = last - 1; k >= kFirstPlainTerm; --k) tail = tail * z.hi + c[k].hi;
  Pair sum = {tail, 0};
  for (int k = kFirstPlainTerm - 1; k >= 1; --k) sum = add_smaller(c[k], multiply(sum, z));
  return sum;
}

// The angles this path reduces: below 2^20, n * kHalfPi1 and n * kHalfPi2 are exact products.
inline constexpr double kLargest = 1048576.0;

// sin and cos of x for |x| <= kLargest, as pairs: x = n pi/2 + r with |r| <= pi/4, pi/2 to
// 159 bits in three doubles, then the Taylor series of both, to r^25 and r^26.
struct PairSineCosine {
  Pair sine, cosine;
};
inline PairSineCosine sine_cosine(Pair x) {
  constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;
  constexpr double kHalfPi1 = 0x1.921fb54442d18p+0;
  constexpr double kHalfPi2 = 0x1.1a62633145c07p-54;
  constexpr double kHalfPi3 = -0x1.f1976b7ed8fbcp-110;
  const double n = std::nearbyint(x.hi * kTwoOverPi);
  const Pair step1 = two_product(n, kHalfPi1);
  const Pair step2 = two_product(n, kHalfPi2);
  Pair r = add(x, {-step1.hi, -step1.lo});
  r = add(r, {-step2.hi, -step2.lo});
  r = add(r, {-n * kHalfPi3, 0});
  const Pair z = multiply(r, r);
  const Pair sine = add_smaller(r, multiply(multiply(r, z), series(kCoefficients.sine, 12, z)));
  const Pair cosine = add_smaller({1, 0}, multiply(z, series(kCoefficients.cosine, 13, z)));
  const auto negated = [](Pair p) { return Pair{-p.hi, -p.lo}; };
  switch (static_cast<long long>(n) & 3) {
    case 0:
      return {sine, cosine};
    case 1:
      return {cosine, negated(sine)};
    case 2:
      return {negated(sine), negated(cosine)};
    default:
      return {negated(cosine), sine};
  }
}

// The same for a long double angle, |x| <= kLargest: the angle taken to a pair (106 of
// binary128's 113 bits) and the results back, each rounded once.
struct LongSineCosine {
  long double sine, cosine;
};
inline LongSineCosine sine_cosine(long double x) {
  const double hi = static_cast<double>(x);
  const PairSineCosine r = sine_cosine(Pair{hi, static_cast<double>(x - hi)});
  return {static_cast<long double>(r.sine.hi) + r.sine.lo,
          static_cast<long double>(r.cosine.hi) + r.cosine.lo};
}

}  // namespace kelmori::double_double

// SPDX-License-Identifier: MIT
// Forced into every file of a traced build (see trace_stores.sh): writes each stored single and
// double and each rounding to an integer, one line each, with how far the value lay from the
// point where its rounding would go the other way, in units of the destination's last place
// (0 is an exact tie, 0.5 the farthest a value can lie).
#pragma once
#include <cmath>
#include <cstdio>
#include <limits>

namespace kelmori_trace {

inline std::FILE* out() {
  static std::FILE* file = std::fopen("store-trace.txt", "w");
  return file;
}

// The value is long double natively, the double-double class in WebAssembly: the stored value
// is its own conversion, the margin taken in long double.
template <class T, class Value>
inline T store(const char* file, int line, Value value) {
  const T stored = static_cast<T>(value);
  const long double x = static_cast<long double>(value);
  const T inf = std::numeric_limits<T>::infinity();
  const T other = x >= stored ? std::nextafter(stored, inf) : std::nextafter(stored, -inf);
  const long double unit = std::fabs(static_cast<long double>(other) - stored);
  const long double halfway = (static_cast<long double>(stored) + other) / 2;
  const long double margin = x == stored ? 0.5L : std::fabs(x - halfway) / unit;
  std::fprintf(out(), "%s:%d %a %.9e\n", file, line, static_cast<double>(stored),
               static_cast<double>(margin));
  return stored;
}

template <class Value, class Result>
inline void rounded(Value value, Result rounded_value) {
  const long double x = static_cast<long double>(value);
  const long double result = static_cast<long double>(rounded_value);
  std::fprintf(out(), "rint %d %.9e\n", static_cast<int>(result),
               static_cast<double>(std::fabs(x - std::floor(x) - 0.5L)));
}

}  // namespace kelmori_trace

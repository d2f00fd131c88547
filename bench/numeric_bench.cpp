// SPDX-License-Identifier: MIT
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "registry.h"
#include "runtime/numeric.h"

namespace kelmori {
namespace {

// The scenes' sines and cosines in extended precision, at the angles they use: the blob's 24
// fixed directions (0.26 to 6.3 rad) and the star's turning ones (up to about 15 rad by the end
// of its 15 seconds). Each iteration is one sine and cosine of the same angle.
template <typename SineCosineOf>
void run_sine_cosine(benchmark::State& state, SineCosineOf sine_cosine_of) {
  std::vector<Extended> angles;
  for (int k = 1; k <= 24; ++k) angles.push_back(k * (Extended{3.1415927f} * 2 / 24));
  for (int k = 1; k <= 24; ++k) angles.push_back(static_cast<Extended>(k) * 0.5235988L + 8);
  std::size_t i = 0;
  for (auto _ : state) {
    Extended angle = angles[i];
    benchmark::DoNotOptimize(angle);
    const SineCosine turn = sine_cosine_of(angle);
    benchmark::DoNotOptimize(turn.sine);
    benchmark::DoNotOptimize(turn.cosine);
    i = (i + 1) % angles.size();
  }
}

// The runtime's, which the scenes take.
void BM_ExtendedSinCos(benchmark::State& state) {
  run_sine_cosine(state, sine_cosine);
}

// The C library's sinl and cosl (GCC makes them one sincosl call), for comparison.
void BM_LibrarySinCos(benchmark::State& state) {
  run_sine_cosine(state, [](Extended x) { return SineCosine{std::sin(x), std::cos(x)}; });
}

}  // namespace

void register_numeric_operations() {
  benchmark::RegisterBenchmark("BM_ExtendedSinCos", BM_ExtendedSinCos);
  benchmark::RegisterBenchmark("BM_LibrarySinCos", BM_LibrarySinCos);
}

}  // namespace kelmori

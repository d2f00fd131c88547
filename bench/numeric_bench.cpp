#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "registry.h"
#include "runtime/numeric.h"

namespace kelmori {
namespace {

// The scenes' sines and cosines in extended precision, at the angles they use: the blob's 24
// fixed directions (0.26 to 6.3 rad) and the star's turning ones (up to about 15 rad by the end
// of its 15 seconds). GCC turns a sine and cosine of the same angle into one sincosl call, as in
// the scenes; each iteration is one such pair.
void BM_ExtendedSinCos(benchmark::State& state) {
  std::vector<Extended> angles;
  for (int k = 1; k <= 24; ++k) angles.push_back(k * (Extended{3.1415927f} * 2 / 24));
  for (int k = 1; k <= 24; ++k) angles.push_back(static_cast<Extended>(k) * 0.5235988L + 8);
  std::size_t i = 0;
  for (auto _ : state) {
    Extended angle = angles[i];
    benchmark::DoNotOptimize(angle);
    const Extended c = std::cos(angle);
    const Extended s = std::sin(angle);
    benchmark::DoNotOptimize(c);
    benchmark::DoNotOptimize(s);
    i = (i + 1) % angles.size();
  }
}

}  // namespace

void register_numeric_operations() {
  benchmark::RegisterBenchmark("BM_ExtendedSinCos", BM_ExtendedSinCos);
}

}  // namespace kelmori

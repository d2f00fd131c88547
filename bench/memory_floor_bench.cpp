// SPDX-License-Identifier: MIT
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "registry.h"

namespace kelmori {
namespace {

constexpr std::size_t kPageBytes = 320 * 200;

// The bare memory cost of one frame of the 320x200 mode: clear a page, copy it to another,
// both warm in cache. Every frame is measured against it.
void BM_MemoryFloor(benchmark::State& state) {
  std::vector<std::uint8_t> work(kPageBytes, 0);
  std::vector<std::uint8_t> shown(kPageBytes, 0);
  int colour = 0;
  for (auto _ : state) {
    std::memset(work.data(), colour, kPageBytes);
    benchmark::ClobberMemory();
    std::memcpy(shown.data(), work.data(), kPageBytes);
    benchmark::ClobberMemory();
    colour = (colour + 1) & 15;
  }
}

}  // namespace

void register_memory_floor() {
  benchmark::RegisterBenchmark("BM_MemoryFloor", BM_MemoryFloor);
}

}  // namespace kelmori

// SPDX-License-Identifier: MIT
// Checks that the runtime's extended sine and cosine make the scenes store exactly the singles
// the C library's sinl and cosl made them store, over every angle the scenes can ever reach,
// however fast the machine draws and however long a scene runs:
//
// - the star and the cube: every value of their turning angle, which grows by 0.01 a frame as
//   a single until 0.01 is less than half its last place (at 2^18, about 23 million frames;
//   the window at its fastest draws a few million in a scene's 15 seconds);
// - the blob: its 47 fixed directions, each against every single its radius can take.
//
// Usage: kelmori-scene-numbers-check [--frames N] [--threads N]
// Prints what it compared and how many differ; exit code 0 when none do.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "../scene_numbers.h"

namespace kelmori::testing {
namespace {

struct Options {
  long long frames = 0;  // 0: until the turn stops growing
  unsigned threads = std::clamp(std::thread::hardware_concurrency() / 2, 1u, 8u);
};

Options parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if ((arg == "--frames" || arg == "--threads") && i + 1 < argc) {
      const long long value = std::atoll(argv[++i]);
      if (value <= 0) {
        std::fprintf(stderr, "kelmori-scene-numbers-check: %s takes a positive number\n",
                     arg.c_str());
        std::exit(2);
      }
      if (arg == "--frames") options.frames = value;
      if (arg == "--threads") options.threads = static_cast<unsigned>(value);
    } else {
      std::fprintf(stderr, "usage: kelmori-scene-numbers-check [--frames N] [--threads N]\n");
      std::exit(arg == "--help" || arg == "-h" ? 0 : 2);
    }
  }
  return options;
}

// Every value the turn takes, in order, from its first step until it stops growing (or the
// given number of frames): taken as chunks of consecutive frames, each from its first angle.
struct Chunk {
  float first;
  long long frames;
};

std::vector<Chunk> turn_chunks(long long frame_limit) {
  constexpr long long kChunk = 100'000;
  std::vector<Chunk> chunks;
  float turn = next_turn(0);
  long long frames = 0;
  for (;;) {
    Chunk chunk{turn, 0};
    while (chunk.frames < kChunk && (frame_limit == 0 || frames < frame_limit)) {
      ++chunk.frames;
      ++frames;
      const float next = next_turn(turn);
      if (next == turn) break;
      turn = next;
    }
    chunks.push_back(chunk);
    if (chunk.frames < kChunk) return chunks;
  }
}

struct Tally {
  std::atomic<long long> compared{0};
  std::atomic<long long> differing{0};
};

void report_difference(const char* what, double where) {
  std::fprintf(stderr, "differs: %s at %.9g\n", what, where);
}

void check_turns(const std::vector<Chunk>& chunks, unsigned threads, Tally& star, Tally& cube) {
  std::atomic<std::size_t> next_chunk{0};
  const auto work = [&] {
    for (std::size_t i; (i = next_chunk++) < chunks.size();) {
      float turn = chunks[i].first;
      for (long long frame = 0; frame < chunks[i].frames; ++frame, turn = next_turn(turn)) {
        if (star_frame(turn, sine_cosine) != star_frame(turn, library_sine_cosine)) {
          ++star.differing;
          report_difference("star frame at phase", turn);
        }
        if (cube_turn(turn, sine_cosine) != cube_turn(turn, library_sine_cosine)) {
          ++cube.differing;
          report_difference("cube turn at angle", turn);
        }
      }
      star.compared += chunks[i].frames;
      cube.compared += chunks[i].frames;
    }
  };
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) pool.emplace_back(work);
  for (std::thread& thread : pool) thread.join();
}

// Each direction's cosine and sine against every single radius from below the blob's smallest
// (17.6) to above its largest (82.4), as the inner outline's distance and as the outer's.
void check_blob(unsigned threads, Tally& blob, int& rays_differing) {
  struct Ray {
    Extended angle;
    SineCosine fast, library;
  };
  std::vector<Ray> rays;
  for (const Extended angle : blob_ray_angles()) {
    rays.push_back({angle, sine_cosine(angle), library_sine_cosine(angle)});
  }
  rays_differing = static_cast<int>(std::count_if(rays.begin(), rays.end(), [](const Ray& r) {
    return r.fast.sine != r.library.sine || r.fast.cosine != r.library.cosine;
  }));
  std::atomic<std::size_t> next_ray{0};
  const auto work = [&] {
    for (std::size_t i; (i = next_ray++) < rays.size();) {
      const Ray& ray = rays[i];
      long long compared = 0;
      for (float radius = 17.0f; radius <= 83.0f; radius = std::nextafter(radius, 100.0f)) {
        for (const Extended distance : {Extended{radius}, Extended{radius} + 30}) {
          compared += 2;
          if (blob_end(ray.fast.cosine, distance, 160) !=
                  blob_end(ray.library.cosine, distance, 160) ||
              blob_end(ray.fast.sine, distance, 100) != blob_end(ray.library.sine, distance, 100)) {
            ++blob.differing;
            report_difference("blob line end at radius", radius);
          }
        }
      }
      blob.compared += compared;
    }
  };
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) pool.emplace_back(work);
  for (std::thread& thread : pool) thread.join();
}

int run(const Options& options) {
  const std::vector<Chunk> chunks = turn_chunks(options.frames);
  Tally star, cube, blob;
  check_turns(chunks, options.threads, star, cube);
  int rays_differing = 0;
  check_blob(options.threads, blob, rays_differing);
  float last = chunks.back().first;
  for (long long frame = 1; frame < chunks.back().frames; ++frame) last = next_turn(last);
  std::printf("star: %lld frames (phase up to %.0f), %lld differ\n", star.compared.load(),
              static_cast<double>(last), star.differing.load());
  std::printf("cube: %lld angles, %lld differ\n", cube.compared.load(), cube.differing.load());
  std::printf(
      "blob: 47 directions (%d a last place apart from the library's), %lld line ends,"
      " %lld differ\n",
      rays_differing, blob.compared.load(), blob.differing.load());
  const bool same = star.differing == 0 && cube.differing == 0 && blob.differing == 0;
  std::printf("%s\n", same ? "every stored single is the same" : "SOME STORED SINGLES DIFFER");
  return same ? 0 : 1;
}

}  // namespace
}  // namespace kelmori::testing

int main(int argc, char** argv) {
  return kelmori::testing::run(kelmori::testing::parse(argc, argv));
}

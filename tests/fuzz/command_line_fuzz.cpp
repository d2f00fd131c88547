// SPDX-License-Identifier: MIT
// Parses arbitrary arguments (the bytes cut at each NUL) as the program's command line. Each
// must be taken or refused with std::invalid_argument and a message of one line, which the
// program prints after "kelmori: " and exits 2; anything else thrown would end the program
// without a word. What is taken must be in the ranges the hosts rely on.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/command_line/options.h"
#include "runtime/timing.h"

namespace kelmori {
namespace {

constexpr std::size_t kMaxInput = 1024;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "command line fuzz: %s\n", what);
  std::abort();
}

void check(bool holds, const char* what) {
  if (!holds) fail(what);
}

void check_taken(const Options& o) {
  check(o.fps >= 1 && o.fps <= 1000, "fps out of range");
  check(o.volume >= 0 && o.volume <= 100, "volume out of range");
  check(o.start_seconds >= 0 && o.start_seconds < 86400, "a time of day outside the day");
  constexpr std::int64_t kDay = 86400 * kTimerHz;
  check(!o.at || (*o.at >= 0 && *o.at <= kDay), "--at outside a day");
  check(!o.to || (*o.to > 0 && *o.to <= kDay), "--to outside a day");
  check(!o.record || !o.record->empty(), "an empty --record");
  if (o.size) {
    check(o.size->width * 3 == o.size->height * 4, "a --size not 4:3");
    check(o.size->width >= 160 && o.size->width <= 3840, "a --size out of range");
  }
  if (o.window) {
    check(o.window->width >= 160 && o.window->width <= 7680 && o.window->height >= 120 &&
              o.window->height <= 4320,
          "a --window out of range");
  }
  std::int64_t last = 0;
  for (const ScriptedKey& key : o.keys) {
    check(key.at >= 0 && key.at <= kDay, "a key outside a day");
    check(key.at >= last, "keys out of order");
    last = key.at;
  }
}

}  // namespace
}  // namespace kelmori

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kelmori;
  if (size > kMaxInput) return -1;
  std::vector<std::string> arguments(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      arguments.emplace_back();
    } else {
      arguments.back().push_back(static_cast<char>(data[i]));
    }
  }
  // A refusal quotes what it refuses, line ends and all: one line unless they bring more.
  const bool one_line = std::find(data, data + size, '\n') == data + size;
  try {
    check_taken(parse_options(arguments));
  } catch (const std::invalid_argument& refused) {
    const std::string message = refused.what();
    check(!message.empty(), "a refusal without a message");
    check(!one_line || message.find('\n') == std::string::npos, "a refusal of more than one line");
  }
  // Anything else thrown goes on to libFuzzer, which reports it as a crash.
  return 0;
}

// SPDX-License-Identifier: MIT
#include "host/recorders/folder/wav_writer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <vector>

namespace kelmori {
namespace {

// WAV is little-endian throughout, whatever the machine.
void put16(std::vector<std::uint8_t>& out, std::uint16_t value) {
  // The cast keeps the low byte, which goes first: 0x1234 is written as 34 12.
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  // Low half first, so that with put16's order 0x12345678 becomes 78 56 34 12.
  put16(out, static_cast<std::uint16_t>(value));
  put16(out, static_cast<std::uint16_t>(value >> 16));
}

// Takes four-character literals only: the fifth char is the terminating zero, which stays out of
// the file.
void put_tag(std::vector<std::uint8_t>& out, const char (&tag)[5]) {
  out.insert(out.end(), tag, tag + 4);
}

}  // namespace

void write_wav(const std::string& path, std::span<const std::int16_t> samples, int sample_rate) {
  const auto fail = [&](const std::string& why) {
    throw std::runtime_error("cannot write " + path + ": " + why);
  };
  constexpr std::uint16_t kChannels = 1;
  constexpr std::uint16_t kBytesPerSample = 2;
  // The RIFF sizes are 32-bit: about 12 hours at 48 kHz.
  if (samples.size() > (std::numeric_limits<std::uint32_t>::max() - 36) / kBytesPerSample) {
    fail("too many samples for a WAV file");
  }
  // The check above makes this cast lossless and leaves room for the 36 added to it below.
  const auto data_bytes = static_cast<std::uint32_t>(samples.size() * kBytesPerSample);

  std::vector<std::uint8_t> bytes;
  bytes.reserve(44 + data_bytes);
  put_tag(bytes, "RIFF");
  // Counts what follows this field: the 44 header bytes less the first 8, plus the data. 100
  // samples give 36 + 200 = 236.
  put32(bytes, 36 + data_bytes);
  put_tag(bytes, "WAVE");
  put_tag(bytes, "fmt ");
  // The length of the format fields up to the "data" tag: 2 + 2 + 4 + 4 + 2 + 2 bytes.
  put32(bytes, 16);
  put16(bytes, 1);  // PCM
  put16(bytes, kChannels);
  put32(bytes, static_cast<std::uint32_t>(sample_rate));
  // Bytes per second: 48000 samples of one channel and two bytes make 96000.
  put32(bytes, static_cast<std::uint32_t>(sample_rate) * kChannels * kBytesPerSample);
  put16(bytes, kChannels * kBytesPerSample);
  put16(bytes, 8 * kBytesPerSample);
  put_tag(bytes, "data");
  put32(bytes, data_bytes);
  // The cast keeps the two's complement bits: -2 becomes 0xFFFE, written as FE FF.
  for (const std::int16_t sample : samples) put16(bytes, static_cast<std::uint16_t>(sample));

  // Opened only now, so that a refused length leaves an existing file untouched. The pointer
  // closes it when fail() throws.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"),
                                                       &std::fclose);
  if (!file) fail(std::strerror(errno));
  if (std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) {
    fail(std::strerror(errno));
  }
  // A full disk may only show when the buffered bytes go out.
  if (std::fclose(file.release()) != 0) fail(std::strerror(errno));
}

}  // namespace kelmori

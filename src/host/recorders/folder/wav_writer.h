// SPDX-License-Identifier: MIT
#pragma once
#include <cstdint>
#include <span>
#include <string>

namespace kelmori {

// Writes samples as a WAV file: 16-bit signed mono PCM at `sample_rate`. Throws
// std::runtime_error, naming the file, when it cannot be written.
void write_wav(const std::string& path, std::span<const std::int16_t> samples, int sample_rate);

}  // namespace kelmori

// SPDX-License-Identifier: MIT
// Compares two folder recordings as what they show and sound, not as bytes: every frame's
// pixels decoded to RGB, whatever compressed them, and audio.wav's samples. Lists each frame and
// each run of samples that differ. Given two PNG files, compares those two pictures. Exit code
// 0 when both are the same, 1 when they differ, 2 when a folder or file cannot be read.
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Reduces both recordings to plain values, Picture for a PNG and Sound for audio.wav, and then
// compares those value by value. The readers throw when a file cannot be read, and main alone
// turns that into exit code 2. The comparing functions print each difference as they find it and
// hand back a verdict or a count, from which main picks 0 or 1. Frames are paired by file name and
// samples by index, so a sample inserted early shifts all that follow it.
struct Picture {
  unsigned width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
};

Picture read_png(const fs::path& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    throw std::runtime_error(path.string() + ": " + image.message);
  }
  // The format must be set before PNG_IMAGE_SIZE is taken, since the size follows from it: 3 bytes
  // a pixel, rows without padding.
  image.format = PNG_FORMAT_RGB;
  Picture picture{image.width, image.height, std::vector<std::uint8_t>(PNG_IMAGE_SIZE(image))};
  if (!png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr)) {
    throw std::runtime_error(path.string() + ": " + image.message);
  }
  return picture;
}

struct Sound {
  std::uint32_t rate = 0;
  std::uint16_t channels = 0, bits = 0;
  std::vector<std::int16_t> samples;
};

// Reads `size` bytes, at most 4, as a little-endian number, starting from the highest: 34 12 (hex)
// gives 12, then 1234. It does not check bounds, so the caller must know that the bytes are there.
// The cast to unsigned keeps a byte such as FF from being sign-extended over the higher bits.
std::uint32_t le(const std::vector<char>& bytes, std::size_t at, int size) {
  std::uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i) value = value << 8 | static_cast<std::uint8_t>(bytes[at + i]);
  return value;
}

// A 16-bit PCM WAV file: its format chunk and its samples.
Sound read_wav(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error(path.string() + ": cannot be read");
  const std::vector<char> bytes{std::istreambuf_iterator<char>(file), {}};
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
      std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
    throw std::runtime_error(path.string() + ": not a WAV file");
  }
  Sound sound;
  // Chunks start after the 12-byte RIFF header, each with a 4-byte name and a 4-byte size. Unknown
  // chunks are stepped over, and fewer than 8 bytes left at the end are ignored.
  for (std::size_t at = 12; at + 8 <= bytes.size();) {
    const std::uint32_t size = le(bytes, at + 4, 4);
    const std::size_t body = at + 8;
    // Checked before the body is touched, as the reads below rely on it.
    if (body + size > bytes.size()) throw std::runtime_error(path.string() + ": cut short");
    if (std::memcmp(bytes.data() + at, "fmt ", 4) == 0 && size >= 16) {
      sound.channels = static_cast<std::uint16_t>(le(bytes, body + 2, 2));
      sound.rate = le(bytes, body + 4, 4);
      sound.bits = static_cast<std::uint16_t>(le(bytes, body + 14, 2));
    } else if (std::memcmp(bytes.data() + at, "data", 4) == 0) {
      // A last odd byte makes no sample: a size of 5 gives two.
      for (std::size_t i = 0; i + 1 < size; i += 2) {
        sound.samples.push_back(static_cast<std::int16_t>(le(bytes, body + i, 2)));
      }
    }
    // Chunks are padded to an even length that their size does not count: a body of 5 bytes takes
    // 6.
    at = body + size + (size & 1);
  }
  // Tested after the loop, so the order of the chunks does not matter; `bits` is still 0 when no
  // format chunk was found, which is rejected here too.
  if (sound.bits != 16) throw std::runtime_error(path.string() + ": not 16-bit PCM");
  return sound;
}

std::set<std::string> frame_names(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("frame-", 0) == 0 && entry.path().extension() == ".png") names.insert(name);
  }
  return names;
}

// Compares two pictures as decoded RGB; prints how they differ, if they do.
bool same_picture(const std::string& name, const fs::path& a, const fs::path& b) {
  const Picture pa = read_png(a), pb = read_png(b);
  if (pa.width != pb.width || pa.height != pb.height) {
    std::printf("%s: %ux%u against %ux%u\n", name.c_str(), pa.width, pa.height, pb.width,
                pb.height);
    return false;
  }
  // The box starts inside out, so the first differing pixel sets all four sides. Differences at
  // (2, 1) and (5, 3) give a count of 2, x 2..5 and y 1..3.
  unsigned count = 0, left = pa.width, top = pa.height, right = 0, bottom = 0;
  for (unsigned y = 0; y < pa.height; ++y) {
    for (unsigned x = 0; x < pa.width; ++x) {
      const std::size_t at = 3 * (static_cast<std::size_t>(y) * pa.width + x);
      if (std::memcmp(&pa.rgb[at], &pb.rgb[at], 3) == 0) continue;
      ++count;
      left = std::min(left, x), right = std::max(right, x);
      top = std::min(top, y), bottom = std::max(bottom, y);
    }
  }
  if (count == 0) return true;
  std::printf("%s: %u pixels differ, within x %u..%u, y %u..%u\n", name.c_str(), count, left, right,
              top, bottom);
  return false;
}

// Prints the frames that differ, each with the number of pixels and where; returns how many.
int compare_frames(const fs::path& a, const fs::path& b) {
  const std::set<std::string> in_a = frame_names(a), in_b = frame_names(b);
  int differing = 0;
  for (const std::string& name : in_a) {
    if (!in_b.count(name)) {
      std::printf("%s: only in %s\n", name.c_str(), a.c_str());
      ++differing;
    }
  }
  for (const std::string& name : in_b) {
    if (!in_a.count(name)) {
      std::printf("%s: only in %s\n", name.c_str(), b.c_str());
      ++differing;
    }
  }
  int same = 0;
  for (const std::string& name : in_a) {
    // Frames in only one folder were already counted above.
    if (!in_b.count(name)) continue;
    if (same_picture(name, a / name, b / name)) {
      ++same;
    } else {
      ++differing;
    }
  }
  std::printf("frames: %d the same, %d differ\n", same, differing);
  return differing;
}

// Prints each run of differing samples; returns how many samples differ.
std::size_t compare_sound(const fs::path& a, const fs::path& b) {
  const Sound sa = read_wav(a / "audio.wav"), sb = read_wav(b / "audio.wav");
  if (sa.rate != sb.rate || sa.channels != sb.channels) {
    std::printf("audio.wav: %u Hz, %u channels against %u Hz, %u channels\n", sa.rate, sa.channels,
                sb.rate, sb.channels);
    // At another rate or channel count the same index is no longer the same moment, so nothing is
    // compared and the longer length is returned.
    return std::max(sa.samples.size(), sb.samples.size());
  }
  const std::size_t common = std::min(sa.samples.size(), sb.samples.size());
  // Samples that only the longer recording has count as differing: 1000 against 900 starts at 100.
  std::size_t differing = std::max(sa.samples.size(), sb.samples.size()) - common;
  if (differing != 0) {
    std::printf("audio.wav: %zu samples against %zu\n", sa.samples.size(), sb.samples.size());
  }
  for (std::size_t i = 0; i < common;) {
    if (sa.samples[i] == sb.samples[i]) {
      ++i;
      continue;
    }
    // The run ends at the first equal sample: differences at 3, 4 and 5 leave `i` at 6, print 3..5
    // and add 3.
    const std::size_t from = i;
    while (i < common && sa.samples[i] != sb.samples[i]) ++i;
    std::printf("audio.wav: samples %zu..%zu differ (%.4f s)\n", from, i - 1,
                static_cast<double>(from) / sa.rate);
    differing += i - from;
  }
  std::printf("audio.wav: %zu samples, %zu differ\n", common, differing);
  return differing;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s FOLDER FOLDER | PICTURE.png PICTURE.png\n", argv[0]);
    return 2;
  }
  try {
    if (fs::is_regular_file(argv[1]) && fs::is_regular_file(argv[2])) {
      const bool same = same_picture("picture", argv[1], argv[2]);
      std::printf("picture: %s\n", same ? "the same" : "differs");
      return same ? 0 : 1;
    }
    const int frames = compare_frames(argv[1], argv[2]);
    // Runs even when frames differ, so one call lists the differences of both.
    const std::size_t samples = compare_sound(argv[1], argv[2]);
    return frames == 0 && samples == 0 ? 0 : 1;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "compare_recordings: %s\n", error.what());
    return 2;
  }
}

// SPDX-License-Identifier: MIT
#include "host/recorders/video_encoder/gif_colour_table.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace kelmori {
namespace {

constexpr std::size_t kScreenDescriptorEnd = 13;  // "GIF89a", the logical screen descriptor
constexpr int kTransparencyFlag = 1;

// Reads a file front to back through a buffer.
class Reader {
 public:
  Reader(int file, const std::string& name) : m_file(file), m_name(name) {}
  std::uint8_t byte() {
    if (m_at == m_size) fill();
    ++m_offset;
    return m_buffer[m_at++];
  }
  void skip(std::size_t count) {
    while (count-- > 0) byte();
  }
  // Skips data sub-blocks up to and including the empty one that ends them.
  void skip_sub_blocks() {
    while (const std::uint8_t size = byte()) skip(size);
  }
  std::int64_t offset() const { return m_offset; }

 private:
  void fill() {
    const ssize_t got = pread(m_file, m_buffer, sizeof m_buffer, m_offset);
    if (got <= 0) throw std::runtime_error("cannot write " + m_name + ": the GIF ends early");
    m_size = static_cast<std::size_t>(got);
    m_at = 0;
  }
  int m_file;
  const std::string& m_name;
  std::uint8_t m_buffer[1 << 16];
  std::size_t m_size = 0, m_at = 0;
  std::int64_t m_offset = 0;
};

// The file descriptor, closed with the object.
struct File {
  int fd;
  ~File() {
    if (fd >= 0) close(fd);
  }
};

}  // namespace

void shrink_gif_colour_table(const std::string& path, int colours, const std::string& name) {
  const auto fail = [&](const std::string& why) {
    throw std::runtime_error("cannot write " + name + ": " + why);
  };
  File file{open(path.c_str(), O_RDWR | O_CLOEXEC)};
  if (file.fd < 0) fail(std::strerror(errno));
  std::uint8_t head[kScreenDescriptorEnd];
  if (pread(file.fd, head, sizeof head, 0) != static_cast<ssize_t>(sizeof head) ||
      std::memcmp(head, "GIF89a", 6) != 0) {
    fail("not a GIF");
  }
  if (!(head[10] & 0x80)) return;  // no global table
  const std::size_t old_entries = std::size_t{2} << (head[10] & 7);

  // Where every graphic control extension keeps its transparent index, and the largest index
  // a frame makes transparent.
  Reader reader(file.fd, name);
  reader.skip(kScreenDescriptorEnd + 3 * old_entries);
  std::vector<std::int64_t> unused_indices;
  int largest_transparent = -1;
  for (;;) {
    const std::uint8_t introducer = reader.byte();
    if (introducer == 0x3B) break;  // the trailer
    if (introducer == 0x21) {
      const std::uint8_t label = reader.byte();
      if (label == 0xF9) {
        const std::uint8_t size = reader.byte();
        if (size != 4) fail("an unknown graphic control extension");
        const std::uint8_t flags = reader.byte();
        reader.skip(2);  // the delay
        const std::int64_t at = reader.offset();
        const std::uint8_t index = reader.byte();
        if (flags & kTransparencyFlag) {
          largest_transparent = std::max<int>(largest_transparent, index);
        } else {
          unused_indices.push_back(at);
        }
      }
      reader.skip_sub_blocks();
    } else if (introducer == 0x2C) {
      reader.skip(8);
      const std::uint8_t flags = reader.byte();
      if (flags & 0x80) reader.skip(3 * (std::size_t{2} << (flags & 7)));
      reader.skip(1);  // the LZW code size
      reader.skip_sub_blocks();
    } else {
      fail("an unknown block in the GIF");
    }
  }
  const std::int64_t end = reader.offset();

  std::size_t entries = static_cast<std::size_t>(colours);
  while (static_cast<int>(entries) <= largest_transparent) entries *= 2;
  if (entries >= old_entries) return;
  int size_bits = 0;
  while ((std::size_t{2} << size_bits) < entries) ++size_bits;
  head[10] = static_cast<std::uint8_t>((head[10] & ~7) | size_bits);
  head[11] = 0;  // the background: no frame leaves any of it showing
  const std::int64_t shift = static_cast<std::int64_t>(3 * (old_entries - entries));
  const auto write_at = [&](const void* data, std::size_t size, std::int64_t at) {
    if (pwrite(file.fd, data, size, at) != static_cast<ssize_t>(size)) fail(std::strerror(errno));
  };
  write_at(head, sizeof head, 0);
  // The table's first entries stay where they are; everything after it moves up.
  std::vector<std::uint8_t> chunk(1 << 20);
  for (std::int64_t from = kScreenDescriptorEnd + 3 * static_cast<std::int64_t>(old_entries);
       from < end;) {
    const ssize_t got = pread(file.fd, chunk.data(), chunk.size(), from);
    if (got <= 0) fail(got < 0 ? std::strerror(errno) : "the GIF ends early");
    write_at(chunk.data(), static_cast<std::size_t>(got), from - shift);
    from += got;
  }
  const std::uint8_t zero = 0;
  for (const std::int64_t at : unused_indices) write_at(&zero, 1, at - shift);
  if (ftruncate(file.fd, end - shift) != 0) fail(std::strerror(errno));
}

}  // namespace kelmori

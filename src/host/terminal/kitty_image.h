// SPDX-License-Identifier: MIT
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "host/terminal/cell_layout.h"
#include "runtime/frame_view.h"
#include "runtime/palette.h"

namespace kelmori {

// The page in kitty's graphics protocol: its own pixels as RGB, compressed with zlib (o=z) and
// sent in base64 chunks as image `id`, placed over the cells of `where` (kitty scales it) as
// placement 1 of that image. Sending the same id again replaces the picture in place.
class KittyImage {
 public:
  explicit KittyImage(int id = 1) : m_id(id) {}
  // Appends what shows `page` at `where`, the cursor left where it was.
  void append(const FrameView& page, CellRect where, const std::array<Rgb, 16>& palette,
              std::string& out);
  // Appends what takes the image away.
  void append_delete(std::string& out) const;

 private:
  int m_id;
  std::vector<std::uint8_t> m_rgb;
  std::vector<std::uint8_t> m_compressed;
};

// RFC 4648 base64, with padding.
void append_base64(const std::uint8_t* data, std::size_t size, std::string& out);

}  // namespace kelmori

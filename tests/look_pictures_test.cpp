// SPDX-License-Identifier: MIT
// The looks' golden pictures: a frame of each mode drawn with every look at four sizes, each
// pinned by a hash of its pixels in tests/golden/looks.txt. After an intended change of a
// look, accept the new pictures with
//   KELMORI_UPDATE_GOLDEN=1 build/kelmori_tests --gtest_filter='LookPictures*'
// and look at them: KELMORI_LOOK_PICTURES=DIR writes every picture and a contact sheet of
// 1:1 crops there as PNGs (docs/looks.md shows them).
#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "host/recorders/shared/png_writer.h"
#include "host/scaling/look.h"
#include "host/scaling/look_scaler.h"
#include "runtime/palette.h"

namespace kelmori {
namespace {

namespace fs = std::filesystem;

struct Page {
  int width = 0, height = 0;
  std::vector<std::uint8_t> indices;
};

// A golden frame of the demo (tests/golden), back to colour numbers.
Page read_page(const std::string& name) {
  const fs::path path = fs::path(KELMORI_SOURCE_DIR) / "tests" / "golden" / (name + ".png");
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  Page page;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return page;
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return page;
  page.width = static_cast<int>(image.width);
  page.height = static_cast<int>(image.height);
  page.indices.resize(rgb.size() / 3);
  for (std::size_t i = 0; i < page.indices.size(); ++i) {
    const Rgb colour{rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]};
    for (std::uint8_t n = 0; n < 16; ++n) {
      if (kPalette[n] == colour) page.indices[i] = n;
    }
  }
  return page;
}

// The title's 320x200 mode and the closing screen's 640x480 mode, and where on each the
// contact sheet's crops are taken, in per cent across and down: on their text.
struct Frame {
  std::string name;
  int crop_x, crop_y;
};
const std::vector<Frame> kFrames = {{"title-4.5s", 42, 33}, {"closing-65s", 1, 2}};
struct Size {
  int w, h;
};
const std::vector<Size> kSizes = {{640, 480}, {1280, 960}, {1440, 1080}, {2880, 2160}};

std::uint64_t fnv1a(const std::vector<std::uint8_t>& bytes) {
  std::uint64_t hash = 14695981039346656037ull;
  for (std::uint8_t b : bytes) hash = (hash ^ b) * 1099511628211ull;
  return hash;
}

double mean_luma(const std::vector<std::uint8_t>& rgb) {
  double sum = 0;
  for (std::size_t i = 0; i < rgb.size(); i += 3) sum += luma_of({rgb[i], rgb[i + 1], rgb[i + 2]});
  return sum / static_cast<double>(rgb.size() / 3);
}

std::string picture_name(const std::string& frame, Look look, Size size) {
  return frame + "-" + look_name(look) + "-" + std::to_string(size.w) + "x" +
         std::to_string(size.h);
}

// A w x h crop of an RGB picture at (x, y), each pixel enlarged `zoom` times.
void paste_crop(const std::vector<std::uint8_t>& rgb, int width, int x, int y, int w, int h,
                int zoom, std::vector<std::uint8_t>& sheet, int sheet_width, int at_x, int at_y) {
  for (int j = 0; j < h * zoom; ++j) {
    for (int i = 0; i < w * zoom; ++i) {
      const std::size_t from = 3 * (static_cast<std::size_t>(y + j / zoom) * width + x + i / zoom);
      const std::size_t to = 3 * (static_cast<std::size_t>(at_y + j) * sheet_width + at_x + i);
      for (int c = 0; c < 3; ++c) sheet[to + c] = rgb[from + c];
    }
  }
}

TEST(LookPictures, MatchTheirHashesAndKeepTheSharpPicturesBrightnessAndPlace) {
  const fs::path hashes_path = fs::path(KELMORI_SOURCE_DIR) / "tests" / "golden" / "looks.txt";
  std::map<std::string, std::string> pinned;
  {
    std::ifstream in(hashes_path);
    std::string name, hash;
    while (in >> name >> hash) pinned[name] = hash;
  }
  const bool update = std::getenv("KELMORI_UPDATE_GOLDEN") != nullptr;
  const char* pictures = std::getenv("KELMORI_LOOK_PICTURES");
  std::ostringstream hashes;
  for (const Frame& shot : kFrames) {
    const std::string& frame = shot.name;
    const Page page = read_page(frame);
    ASSERT_GT(page.width, 0) << "cannot read the golden frame " << frame;
    // The contact sheet: a row for each look, a column for each size, each a 1:1 crop of the
    // same part of the picture shown twice as large.
    constexpr int kCropW = 120, kCropH = 90, kZoom = 2, kGap = 8;
    const int cell_w = kCropW * kZoom + kGap, cell_h = kCropH * kZoom + kGap;
    const int sheet_w = cell_w * static_cast<int>(kSizes.size());
    const int sheet_h = cell_h * static_cast<int>(kLooks.size());
    std::vector<std::uint8_t> sheet(3 * static_cast<std::size_t>(sheet_w) * sheet_h, 40);
    for (std::size_t s = 0; s < kSizes.size(); ++s) {
      const Size size = kSizes[s];
      const std::vector<std::uint8_t> sharp = look_picture_rgb(
          page.indices.data(), page.width, page.height, size.w, size.h, Look::Sharp);
      const double sharp_luma = mean_luma(sharp);
      for (std::size_t l = 0; l < kLooks.size(); ++l) {
        const Look look = kLooks[l];
        const std::string name = picture_name(frame, look, size);
        const std::vector<std::uint8_t> rgb =
            look == Look::Sharp ? sharp
                                : look_picture_rgb(page.indices.data(), page.width, page.height,
                                                   size.w, size.h, look);
        ASSERT_EQ(rgb.size(), sharp.size()) << name;
        char hash[17];
        std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(fnv1a(rgb)));
        hashes << name << ' ' << hash << '\n';
        if (!update) {
          EXPECT_EQ(pinned[name], hash) << name << " is not the picture it was";
        }
        // A look must not just darken the picture, nor make it brighter than sharp. A mono
        // monitor's brightest is its phosphor at full, which stands for white.
        const double full =
            look_parameters(look).mono ? luma_of(look_parameters(look).phosphor) : 1;
        const double ratio = mean_luma(rgb) / full / sharp_luma;
        EXPECT_GE(ratio, 0.80) << name;
        EXPECT_LE(ratio, 1.01) << name;  // 1 % for rounding to whole levels
        if (look_parameters(look).mono) {
          // Every pixel is the phosphor's colour at some brightness (black included), to the
          // rounding of each channel.
          const Rgb p = look_parameters(look).phosphor;
          const int top = std::max({p.r, p.g, p.b});
          const int channel = top == p.r ? 0 : top == p.g ? 1 : 2;
          int off_hue = 0;
          for (std::size_t i = 0; i < rgb.size(); i += 3) {
            const double t = rgb[i + channel] / double(top);
            off_hue += std::abs(rgb[i] - t * p.r) > 1.5 || std::abs(rgb[i + 1] - t * p.g) > 1.5 ||
                       std::abs(rgb[i + 2] - t * p.b) > 1.5;
          }
          EXPECT_EQ(off_hue, 0) << name;
        }
        if (pictures != nullptr) {
          fs::create_directories(pictures);
          write_rgb_png((fs::path(pictures) / (name + ".png")).string(), size.w, size.h,
                        rgb.data());
          // The same part of every picture.
          paste_crop(rgb, size.w, size.w * shot.crop_x / 100, size.h * shot.crop_y / 100, kCropW,
                     kCropH, kZoom, sheet, sheet_w, static_cast<int>(s) * cell_w,
                     static_cast<int>(l) * cell_h);
        }
      }
    }
    if (pictures != nullptr) {
      write_rgb_png((fs::path(pictures) / (frame + "-sheet.png")).string(), sheet_w, sheet_h,
                    sheet.data());
    }
  }
  if (update) {
    std::ofstream(hashes_path) << hashes.str();
  }
}

TEST(LookPictures, DrawLessWhereThereAreTooFewPixelsForScanLines) {
  // One output line per scan line: crt is the sharp picture, a mono look its plain colours.
  const Page page = read_page("closing-65s");
  ASSERT_EQ(page.width, 640);
  const auto draw = [&](Look look) {
    return look_picture_rgb(page.indices.data(), 640, 480, 640, 480, look);
  };
  EXPECT_EQ(draw(Look::Crt), draw(Look::Sharp));
  const std::vector<std::uint8_t> green = draw(Look::Green);
  const std::array<Rgb, 16> palette = look_palette(Look::Green);
  for (std::size_t i = 0; i < page.indices.size(); ++i) {
    const Rgb want = palette[page.indices[i]];
    ASSERT_EQ((Rgb{green[3 * i], green[3 * i + 1], green[3 * i + 2]}), want) << "pixel " << i;
  }
  // Between no scan lines and full ones the strength rises steadily.
  double last = -1;
  for (double lines = 1; lines <= 6; lines += 0.25) {
    const double strength = look_strength(lines);
    EXPECT_GE(strength, last);
    last = strength;
  }
  EXPECT_EQ(look_strength(kNoScanLines), 0);
  EXPECT_EQ(look_strength(kFullStrengthLines), 1);
}

// The window's 32-bit pixels and the video's planes are the same picture as the PNG's RGB: the
// packed pixels exactly, Y' and the chroma of each 2x2 block to the rounding of BT.709.
TEST(LookPictures, EveryOutputOfALookIsTheSamePicture) {
  const Page page = read_page("title-4.5s");
  ASSERT_EQ(page.width, 320);
  constexpr int kW = 1000, kH = 750;  // rows that blend two native rows, and an odd layout
  for (const Look look : {Look::Crt, Look::Green}) {
    SCOPED_TRACE(look_name(look));
    LookScaler scaler(look, 320, 200, kW, kH);
    std::vector<std::uint8_t> rgb(3 * kW * kH);
    scaler.draw_rgb(page.indices.data(), rgb.data(), 3 * kW);
    std::vector<std::uint32_t> packed(kW * kH);
    scaler.draw_packed(page.indices.data(), packed.data(), 4 * kW, {});
    int packed_off = 0;
    for (std::size_t i = 0; i < packed.size(); ++i) {
      packed_off += packed[i] != (0xFF000000u | std::uint32_t{rgb[3 * i]} << 16 |
                                  std::uint32_t{rgb[3 * i + 1]} << 8 | rgb[3 * i + 2]);
    }
    EXPECT_EQ(packed_off, 0);
    std::vector<std::uint8_t> y(kW * kH), cb(kW * kH / 4), cr(kW * kH / 4);
    std::uint8_t* const planes[3] = {y.data(), cb.data(), cr.data()};
    const std::ptrdiff_t strides[3] = {kW, kW / 2, kW / 2};
    scaler.draw_yuv420(page.indices.data(), planes, strides);
    int luma_off = 0, chroma_off = 0;
    for (int j = 0; j < kH; ++j) {
      for (int i = 0; i < kW; ++i) {
        const std::uint8_t* p = &rgb[3 * (static_cast<std::size_t>(j) * kW + i)];
        const double want = 16 + 219 * luma_of({p[0], p[1], p[2]});
        luma_off += std::abs(y[static_cast<std::size_t>(j) * kW + i] - want) > 1.5;
      }
    }
    for (int j = 0; j < kH / 2; ++j) {
      for (int i = 0; i < kW / 2; ++i) {
        double r = 0, g = 0, b = 0;
        for (int k = 0; k < 4; ++k) {
          const std::uint8_t* p =
              &rgb[3 * (static_cast<std::size_t>(2 * j + k / 2) * kW + 2 * i + k % 2)];
          r += p[0] / 4.0, g += p[1] / 4.0, b += p[2] / 4.0;
        }
        const double l = 0.2126 * r + 0.7152 * g + 0.0722 * b;
        const double want_cb = 128 + 224.0 / 255 * (b - l) / 1.8556;
        const double want_cr = 128 + 224.0 / 255 * (r - l) / 1.5748;
        const std::size_t at = static_cast<std::size_t>(j) * kW / 2 + i;
        chroma_off += std::abs(cb[at] - want_cb) > 1.5 || std::abs(cr[at] - want_cr) > 1.5;
      }
    }
    EXPECT_EQ(luma_off, 0);
    EXPECT_EQ(chroma_off, 0);
  }
}

// crt's video planes are exactly its RGB picture in the recorder's integer BT.709: Y' of each
// pixel, Cb and Cr of each 2x2 block's mean. A pair of rows made of the same native rows and
// scan-line gains as an earlier pair is copied from it, so the cases are pages with flat
// stretches (equal native rows) and one with a colour change at nearly every pixel and row, at
// sizes whose rows blend two native rows or whose width is no multiple of the mask's columns.
TEST(LookPictures, CrtVideoPlanesAreItsRgbPictureInIntegerBt709) {
  Page noise{320, 200, std::vector<std::uint8_t>(320 * 200)};
  std::uint32_t state = 12345;
  for (std::size_t i = 0; i < noise.indices.size(); ++i) {
    state = state * 1664525u + 1013904223u;
    // Runs of 1 to 8 pixels, and the odd single pixel.
    noise.indices[i] = i > 0 && (state >> 28) > 4 ? noise.indices[i - 1] : state >> 20 & 15;
  }
  const struct {
    Page page;
    int width, height;
  } cases[] = {
      {read_page("title-4.5s"), 1440, 1080},
      {read_page("title-4.5s"), 1000, 750},
      {read_page("title-4.5s"), 2880, 2160},
      {read_page("closing-65s"), 1440, 1080},
      {read_page("closing-65s"), 1282, 962},
      {noise, 1440, 1080},
      {noise, 1126, 844},
      {noise, 640, 400},
  };
  for (const auto& c : cases) {
    ASSERT_GT(c.page.width, 0);
    const int w = c.width, h = c.height;
    SCOPED_TRACE(std::to_string(c.page.width) + " to " + std::to_string(w) + "x" +
                 std::to_string(h));
    LookScaler scaler(Look::Crt, c.page.width, c.page.height, w, h);
    std::vector<std::uint8_t> rgb(3 * static_cast<std::size_t>(w) * h);
    scaler.draw_rgb(c.page.indices.data(), rgb.data(), 3 * w);
    // Strides wider than the rows, their ends marked: the planes must not spill into them.
    const int pad = 40;
    std::vector<std::uint8_t> y((w + pad) * h, 7), cb((w / 2 + pad) * h / 2, 7),
        cr((w / 2 + pad) * h / 2, 7);
    std::uint8_t* const planes[3] = {y.data(), cb.data(), cr.data()};
    const std::ptrdiff_t strides[3] = {w + pad, w / 2 + pad, w / 2 + pad};
    scaler.draw_yuv420(c.page.indices.data(), planes, strides);
    const auto at = [&](int i, int j) { return &rgb[3 * (static_cast<std::size_t>(j) * w + i)]; };
    int luma_off = 0, chroma_off = 0, spilt = 0;
    for (int j = 0; j < h; ++j) {
      for (int i = 0; i < w; ++i) {
        const std::uint8_t* p = at(i, j);
        luma_off += y[j * strides[0] + i] != 16 + ((47 * p[0] + 157 * p[1] + 16 * p[2] + 128) >> 8);
      }
      for (int i = w; i < w + pad; ++i) spilt += y[j * strides[0] + i] != 7;
    }
    for (int j = 0; j < h / 2; ++j) {
      for (int i = 0; i < w / 2; ++i) {
        int m[3];
        for (int k = 0; k < 3; ++k) {
          m[k] = (at(2 * i, 2 * j)[k] + at(2 * i + 1, 2 * j)[k] + at(2 * i, 2 * j + 1)[k] +
                  at(2 * i + 1, 2 * j + 1)[k] + 2) >>
                 2;
        }
        const int want_cb = 128 + ((-26 * m[0] - 87 * m[1] + 113 * m[2] + 128) >> 8);
        const int want_cr = 128 + ((112 * m[0] - 102 * m[1] - 10 * m[2] + 128) >> 8);
        chroma_off += cb[j * strides[1] + i] != want_cb || cr[j * strides[2] + i] != want_cr;
      }
      for (int i = w / 2; i < w / 2 + pad; ++i) {
        spilt += cb[j * strides[1] + i] != 7 || cr[j * strides[2] + i] != 7;
      }
    }
    EXPECT_EQ(luma_off, 0);
    EXPECT_EQ(chroma_off, 0);
    EXPECT_EQ(spilt, 0);
  }
}

// Where a host draws once a refresh, a mono look's phosphor fades out over a few refreshes
// after the beam leaves it: a white page, then black ones, glow at the persistence's share of
// the last refresh, then not at all; crt and a draw without the afterglow show what they draw.
TEST(LookPictures, AMonoPhosphorFadesOverTheNextRefreshes) {
  constexpr int kW = 640, kH = 480;
  const std::vector<std::uint8_t> white(320 * 200, 15), black(320 * 200, 0);
  for (const Look look : {Look::Green, Look::Amber, Look::White, Look::Crt}) {
    SCOPED_TRACE(look_name(look));
    LookScaler scaler(look, 320, 200, kW, kH);
    std::vector<std::uint32_t> out(kW * kH);
    const auto green_at_centre = [&] { return out[kH / 2 * kW + kW / 2] >> 8 & 255; };
    EXPECT_FALSE(scaler.draw_packed(white.data(), out.data(), 4 * kW, {}, true));
    const std::uint32_t lit = green_at_centre();
    std::vector<std::uint32_t> fading;
    for (int refresh = 0; refresh < 10; ++refresh) {
      const bool again = scaler.draw_packed(black.data(), out.data(), 4 * kW, {}, true);
      fading.push_back(green_at_centre());
      if (!again) break;
    }
    if (!look_parameters(look).mono) {
      EXPECT_EQ(fading, std::vector<std::uint32_t>{0});
      continue;
    }
    ASSERT_GE(fading.size(), 2u);
    EXPECT_LT(fading.size(), 10u) << "still glowing after 10 refreshes";
    EXPECT_NEAR(fading[0], lit * look_parameters(look).persistence, 3);
    for (std::size_t i = 1; i < fading.size(); ++i) EXPECT_LT(fading[i], fading[i - 1] + 1);
    EXPECT_EQ(fading.back(), 0u);
    // Without the afterglow, black is black at once.
    scaler.draw_packed(white.data(), out.data(), 4 * kW, {});
    scaler.draw_packed(black.data(), out.data(), 4 * kW, {});
    EXPECT_EQ(green_at_centre(), 0u);
  }
}

TEST(LookPictures, MonoLooksKeepTheColoursLuminanceOrder) {
  for (Look look : {Look::Green, Look::Amber, Look::White}) {
    const std::array<Rgb, 16> palette = look_palette(look);
    for (int a = 0; a < 16; ++a) {
      for (int b = 0; b < 16; ++b) {
        if (luma_of(kPalette[a]) < luma_of(kPalette[b])) {
          EXPECT_LE(luma_of(palette[a]), luma_of(palette[b]))
              << look_name(look) << ": colours " << a << " and " << b;
        }
      }
    }
    EXPECT_EQ(palette[0], (Rgb{0, 0, 0})) << look_name(look);
    EXPECT_EQ(palette[15], look_parameters(look).phosphor) << look_name(look);
  }
}

TEST(LookPictures, NamesAndTheCycleOfTheKey) {
  for (Look look : kLooks) EXPECT_EQ(look_named(look_name(look)), look);
  EXPECT_FALSE(look_named("CRT").has_value());
  Look look = Look::Sharp;
  std::vector<std::string> seen;
  for (int i = 0; i < 6; ++i) seen.push_back(look_name(look = next_look(look)));
  EXPECT_EQ(seen, (std::vector<std::string>{"crt", "green", "amber", "white", "sharp", "crt"}));
}

}  // namespace
}  // namespace kelmori

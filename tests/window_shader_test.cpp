// SPDX-License-Identifier: MIT
// The window's shader in this process, on an Xvfb of the test's own through SDL's OpenGL
// renderer (Mesa's llvmpipe standing in for a GPU): each present is one refresh, so a mono
// look's afterglow is set, refresh by refresh, against the software look's.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "address_sanitizer.h"
#include "host/scaling/look_scaler.h"
#include "host/window/sdl_presenter.h"
#include "window_harness.h"

namespace kelmori::testing {
namespace {

using namespace std::chrono_literals;

// The largest difference of any channel of the window's picture from `want` (0xAARRGGBB).
int largest_difference(const Screenshot& shot, const PixelRect& p,
                       const std::vector<std::uint32_t>& want) {
  int off = 0;
  for (int y = 0; y < p.h; ++y) {
    for (int x = 0; x < p.w; ++x) {
      const Rgb got = shot.at(p.x + x, p.y + y);
      const std::uint32_t w = want[static_cast<std::size_t>(y) * p.w + x];
      off = std::max({off, std::abs(got.r - int(w >> 16 & 255)),
                      std::abs(got.g - int(w >> 8 & 255)), std::abs(got.b - int(w & 255))});
    }
  }
  return off;
}

TEST(WindowShader, KeepsTheAfterglowRefreshByRefreshAsTheSoftwareLookDoes) {
#if defined(UNDER_ADDRESS_SANITIZER)
  GTEST_SKIP() << "OpenGL under AddressSanitizer";
#endif
  VirtualDisplay display(1280, 1024);
  setenv("DISPLAY", display.name().c_str(), 1);
  setenv("SDL_RENDER_DRIVER", "opengl", 1);
  setenv("KELMORI_LOOK_LOG", "1", 1);
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  {
    ::testing::internal::CaptureStderr();
    SdlPresenter presenter({.size = WindowSize{800, 600}, .look = Look::Green});
    const auto window = poll_for(30s, [&]() {
      SDL_PumpEvents();
      return display.find_window("Kelmori");
    });
    ASSERT_TRUE(window);
    // A bright page of white and light grey bars, then one where most of it went dark.
    std::vector<std::uint8_t> bright(320 * 200), dark(320 * 200);
    for (int i = 0; i < 320 * 200; ++i) {
      bright[i] = (i % 320) / 8 % 2 == 0 ? 15 : 7;
      dark[i] = (i / 320) % 50 < 5 ? 14 : 0;
    }
    const PictureLayout layout = layout_picture(800, 600, 320, 200, 5, 6, PictureFit::Aspect);
    const PixelRect& p = layout.picture;
    LookScaler software(Look::Green, 320, 200, p.w, p.h);
    std::vector<std::uint32_t> want(static_cast<std::size_t>(p.w) * p.h);
    std::vector<std::uint32_t> without_glow(want.size());

    const auto shows = [&](const char* what) {
      int worst = 256;
      const auto matched = poll_for(30s, [&]() -> std::optional<bool> {
        const auto shot = display.grab(*window);
        if (!shot || shot->width < p.x + p.w || shot->height < p.y + p.h) return {};
        worst = largest_difference(*shot, p, want);
        return worst <= 2 ? std::optional(true) : std::nullopt;
      });
      EXPECT_TRUE(matched) << what << ": up to " << worst << " levels off the software look's";
    };

    presenter.set_picture({320, 200, bright.data(), 0, 5, 6});
    ASSERT_TRUE(presenter.present());
    software.draw_packed(bright.data(), want.data(), 4 * p.w, {}, true);
    shows("the bright page");

    presenter.set_picture({320, 200, dark.data(), 0, 5, 6});
    ASSERT_TRUE(presenter.present());
    const bool glowing = software.draw_packed(dark.data(), want.data(), 4 * p.w, {}, true);
    LookScaler(Look::Green, 320, 200, p.w, p.h)
        .draw_packed(dark.data(), without_glow.data(), 4 * p.w, {});
    ASSERT_TRUE(glowing);
    ASSERT_NE(want, without_glow) << "the bright page leaves no afterglow to see";
    shows("the first refresh of the dark page");

    // The window draws again while the glow fades, each refresh as the software look does,
    // and stops once it is gone.
    for (int refresh = 2; refresh < 20 && presenter.present(); ++refresh) {
      software.draw_packed(dark.data(), want.data(), 4 * p.w, {}, true);
      shows("a refresh of the fading glow");
    }
    EXPECT_FALSE(presenter.present()) << "still drawing 20 refreshes after the change";
    EXPECT_EQ(want, without_glow) << "the glow is gone in software too";
    shows("the dark page with the glow gone");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "kelmori: the look is drawn by an OpenGL shader\n");
  }
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace
}  // namespace kelmori::testing

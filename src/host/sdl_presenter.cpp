/*
 * Turns a page of colour indices into a picture in an SDL window. set_picture writes the page
 * through the colour table into a native-size texture and marks the picture dirty; present then
 * works out the layout from the current output size, has fill_blocks pre-scale the page if the
 * layout is smooth, and draws it on black. The dirty flag joins the two, so a present with nothing
 * new costs nothing and returns false.
 */
#include "host/sdl_presenter.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

#include "runtime/palette.h"

namespace kelmori {
namespace {

[[noreturn]] void fail(const char* what) {
  throw std::runtime_error(std::string(what) + ": " + SDL_GetError());
}

WindowSize start_size(const WindowSettings& settings) {
  if (settings.size) return *settings.size;
  // These values stand if SDL cannot report the desktop's bounds.
  SDL_Rect usable{0, 0, 640, 480 + 64};
  SDL_GetDisplayUsableBounds(0, &usable);
  return default_window_size(usable.w, usable.h);
}

}  // namespace

SdlPresenter::SdlPresenter(const WindowSettings& settings) : m_fit(settings.fit) {
  for (int i = 0; i < 256; ++i) {
    // Bytes above 15 take the last palette entry, so a page byte of 200 shows as colour 15 and no
    // lookup leaves the palette.
    const Rgb rgb = kPalette[std::min(i, 15)];
    // Opaque alpha on top, then red, green and blue, to match the ARGB8888 textures.
    m_colours[i] = 0xFF000000u | std::uint32_t{rgb.r} << 16 | std::uint32_t{rgb.g} << 8 | rgb.b;
  }
  const WindowSize size = start_size(settings);
  const Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI |
                       (settings.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  m_window = SDL_CreateWindow("Kelmori", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.w,
                              size.h, flags);
  if (m_window == nullptr) fail("cannot open a window");
  SDL_SetWindowMinimumSize(m_window, 160, 120);
  if (settings.fullscreen) SDL_ShowCursor(SDL_DISABLE);

  m_renderer = SDL_CreateRenderer(
      m_window, -1,
      SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC | SDL_RENDERER_TARGETTEXTURE);
  if (m_renderer == nullptr) m_renderer = SDL_CreateRenderer(m_window, -1, SDL_RENDERER_SOFTWARE);
  if (m_renderer == nullptr) {
    // The destructor does not run when the constructor throws, so the window has to be released
    // here. fail comes second because it still reads SDL's error.
    SDL_DestroyWindow(m_window);
    fail("cannot draw in the window");
  }
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(m_renderer, &info) == 0 && info.max_texture_width > 0) {
    // The smaller side serves as one limit for both directions; without a reported size the
    // default stays.
    m_max_texture = std::min(info.max_texture_width, info.max_texture_height);
  }
  // No page is set yet, so this shows a plain black window.
  present();
}

SdlPresenter::~SdlPresenter() {
  // Textures belong to the renderer and the renderer to the window, so they go in that order.
  if (m_blocks != nullptr) SDL_DestroyTexture(m_blocks);
  if (m_native != nullptr) SDL_DestroyTexture(m_native);
  SDL_DestroyRenderer(m_renderer);
  SDL_DestroyWindow(m_window);
}

int SdlPresenter::refresh_rate() const {
  SDL_DisplayMode mode{};
  const int display = SDL_GetWindowDisplayIndex(m_window);
  if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0) {
    return mode.refresh_rate;
  }
  return 60;
}

void SdlPresenter::toggle_fullscreen() {
  // SDL's desktop fullscreen flag includes this bit, so the test holds for the mode set below.
  const bool full = (SDL_GetWindowFlags(m_window) & SDL_WINDOW_FULLSCREEN) != 0;
  SDL_SetWindowFullscreen(m_window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  SDL_ShowCursor(full ? SDL_ENABLE : SDL_DISABLE);
  m_dirty = true;
}

void SdlPresenter::set_picture(const FrameView& view) {
  // The texture is kept while the page size stays the same; a change of aspect alone needs only a
  // new layout.
  if (view.width != m_width || view.height != m_height || m_native == nullptr) {
    if (m_native != nullptr) SDL_DestroyTexture(m_native);
    m_native = SDL_CreateTexture(m_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                 view.width, view.height);
    if (m_native == nullptr) fail("cannot make a texture");
    SDL_SetTextureScaleMode(m_native, SDL_ScaleModeNearest);
    m_width = view.width;
    m_height = view.height;
  }
  m_aspect_x = view.aspect_x;
  m_aspect_y = view.aspect_y;

  void* texels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(m_native, nullptr, &texels, &pitch) != 0) fail("cannot fill a texture");
  for (int y = 0; y < m_height; ++y) {
    const std::uint8_t* source = view.pixels + static_cast<std::size_t>(y) * m_width;
    // Page rows are packed m_width bytes apart, but texture rows are `pitch` bytes apart, which
    // may be more than four bytes per pixel.
    auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(texels) +
                                                 static_cast<std::size_t>(y) * pitch);
    for (int x = 0; x < m_width; ++x) row[x] = m_colours[source[x]];
  }
  SDL_UnlockTexture(m_native);
  m_dirty = true;
}

bool SdlPresenter::present() {
  if (!m_dirty) return false;
  m_dirty = false;
  int out_w = 0, out_h = 0;
  SDL_GetRendererOutputSize(m_renderer, &out_w, &out_h);
  PictureLayout layout;
  SDL_Texture* source = m_native;
  if (m_native != nullptr) {
    layout = layout_picture(out_w, out_h, m_width, m_height, m_aspect_x, m_aspect_y, m_fit,
                            m_max_texture);
    if (layout.smooth) {
      // Must come before the clear below, as it draws to another target and sets the window back
      // as target when done.
      SDL_Texture* blocks = fill_blocks(layout);
      // Without render targets the picture is filtered straight from the native pixels:
      // softer, but still right.
      SDL_SetTextureScaleMode(m_native, blocks ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
      if (blocks != nullptr) source = blocks;
    } else {
      // An earlier present may have left the texture on linear filtering.
      SDL_SetTextureScaleMode(m_native, SDL_ScaleModeNearest);
    }
  }
  SDL_SetRenderDrawColor(m_renderer, 0, 0, 0, 255);
  SDL_RenderClear(m_renderer);
  if (source != nullptr) {
    const SDL_Rect picture{layout.picture.x, layout.picture.y, layout.picture.w, layout.picture.h};
    SDL_RenderCopy(m_renderer, source, nullptr, &picture);
  }
  SDL_RenderPresent(m_renderer);
  return true;
}

// Draws the page enlarged by whole factors: 320x200 with prescales of 3 and 2 gives a 960x400
// texture. The texture is reused until those sizes change, but its contents are redrawn on each
// call.
SDL_Texture* SdlPresenter::fill_blocks(const PictureLayout& layout) {
  const int blocks_w = m_width * layout.prescale_x;
  const int blocks_h = m_height * layout.prescale_y;
  // One failure is remembered for good, so later presents go straight to the fallback.
  if (m_blocks_failed) return nullptr;
  if (m_blocks == nullptr || blocks_w != m_blocks_w || blocks_h != m_blocks_h) {
    if (m_blocks != nullptr) SDL_DestroyTexture(m_blocks);
    m_blocks = SDL_CreateTexture(m_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                 blocks_w, blocks_h);
    m_blocks_failed = m_blocks == nullptr;
    if (m_blocks_failed) return nullptr;
    SDL_SetTextureScaleMode(m_blocks, SDL_ScaleModeLinear);
    m_blocks_w = blocks_w;
    m_blocks_h = blocks_h;
  }
  if (SDL_SetRenderTarget(m_renderer, m_blocks) != 0) {
    m_blocks_failed = true;
    return nullptr;
  }
  SDL_SetTextureScaleMode(m_native, SDL_ScaleModeNearest);
  // With no rectangles given, the whole page covers the whole target, an exact multiple, so
  // nearest sampling repeats each pixel evenly.
  SDL_RenderCopy(m_renderer, m_native, nullptr, nullptr);
  SDL_SetRenderTarget(m_renderer, nullptr);
  return m_blocks;
}

}  // namespace kelmori

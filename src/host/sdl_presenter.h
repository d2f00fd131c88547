#pragma once
#include <SDL.h>

#include <array>
#include <cstdint>
#include <optional>

#include "host/picture_layout.h"
#include "runtime/frame_view.h"

namespace kelmori {

struct WindowSettings {
  bool fullscreen = false;
  std::optional<WindowSize> size;  // default: fits the desktop
  PictureFit fit = PictureFit::Aspect;
};

// The window and the picture in it. The page on view, 8-bit colour indices, is expanded through
// the palette into a streaming texture at its native size; a present repeats its pixels into
// integer blocks on a render target and filters that smoothly onto the letterboxed picture, or
// copies them straight when the picture is an exact multiple. SDL's video must be initialised;
// everything here runs on the thread that did so.
class SdlPresenter {
 public:
  // Opens the window. Throws std::runtime_error with SDL's reason when none can be opened.
  explicit SdlPresenter(const WindowSettings& settings);
  ~SdlPresenter();
  SdlPresenter(const SdlPresenter&) = delete;
  SdlPresenter& operator=(const SdlPresenter&) = delete;

  // How often the window's display refreshes, in Hz; 60 where SDL reports nothing.
  int refresh_rate() const;
  void toggle_fullscreen();
  // The picture to show from the next present on.
  void set_picture(const FrameView& view);
  // The window was uncovered or changed size: the next present draws again.
  void invalidate() { m_dirty = true; }
  // Draws and presents the picture if anything changed since the last present; returns
  // whether it did. Presents are synchronised to the display where the driver allows.
  bool present();

 private:
  // The page repeated into the layout's integer blocks, or null where render targets fail.
  SDL_Texture* fill_blocks(const PictureLayout& layout);

  SDL_Window* m_window = nullptr;
  SDL_Renderer* m_renderer = nullptr;
  SDL_Texture* m_native = nullptr;  // the page, one texel per pixel
  SDL_Texture* m_blocks = nullptr;  // the page pre-scaled into integer blocks
  int m_width = 0, m_height = 0, m_aspect_x = 1, m_aspect_y = 1;
  int m_blocks_w = 0, m_blocks_h = 0;
  bool m_blocks_failed = false;
  int m_max_texture = 8192;
  PictureFit m_fit;
  bool m_dirty = true;
  std::array<std::uint32_t, 256> m_colours{};  // ARGB of every byte a page may hold
};

}  // namespace kelmori

// SPDX-License-Identifier: MIT
#pragma once
#include <SDL.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "host/scaling/look_scaler.h"
#include "host/scaling/picture_layout.h"
#include "host/scaling/surface_scaler.h"
#include "host/window/gl_look.h"
#include "runtime/frame_view.h"

namespace kelmori {

struct WindowSettings {
  bool fullscreen = false;
  std::optional<WindowSize> size;  // default: fits the desktop
  PictureFit fit = PictureFit::Aspect;
  Look look = Look::Sharp;
};

// The window and the picture in it. On a GPU the page on view, 8-bit colour indices, is expanded
// through the palette into a streaming texture at its native size; a present repeats its pixels
// into integer blocks on a render target and filters that smoothly onto the letterboxed
// picture, or copies them straight when the picture is an exact multiple. Where drawing would
// fall back to a software rasteriser (no GPU, or under Xvfb), told where it can be before any
// OpenGL driver is loaded, the same picture is scaled on the CPU straight into the window's
// surface instead, which costs a fraction of the time. SDL's
// video must be initialised; everything here runs on the thread that did so.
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
  // Takes the window off the screen at once, before the sound and the program are wound up.
  void hide() { SDL_HideWindow(m_window); }
  // The picture to show from the next present on.
  void set_picture(const FrameView& view);
  // The window was uncovered or changed size: the next present draws again.
  void invalidate() { m_dirty = m_full = true; }
  // Draws and presents the picture if anything changed since the last present; returns
  // whether it did. Presents are synchronised to the display where the driver allows.
  bool present();
  // Where a point of the window, in the coordinates of SDL's mouse events, falls on the
  // picture; none before the first picture.
  std::optional<PicturePoint> picture_point(int x, int y) const;
  // Full screen hides the mouse pointer except while something asks for it (a bar to click).
  void want_pointer(bool wanted);
  // The monitor look the picture is drawn with, from the next present on.
  Look look() const { return m_look; }
  void set_look(Look look);

 private:
  bool present_with_renderer();
  bool present_on_surface();
  // The page repeated into the layout's integer blocks, or null where render targets fail.
  SDL_Texture* fill_blocks(const PictureLayout& layout);
  PictureLayout layout_for(int out_w, int out_h) const;
  // The look's scaler for the page on view drawn onto `picture`.
  LookScaler& look_scaler(const PixelRect& picture);
  bool present_look_with_renderer(const PictureLayout& layout);
  // Draws the look in an OpenGL shader where the renderer is SDL's "opengl" one and the shader
  // builds; false where it cannot.
  bool present_look_with_shader(const PictureLayout& layout);
  // With KELMORI_LOOK_LOG set, says once how the looks are drawn.
  void say_how_looks_are_drawn(bool shader);

  SDL_Window* m_window = nullptr;
  SDL_Renderer* m_renderer = nullptr;  // null: the CPU draws into the window's surface
  SDL_Texture* m_native = nullptr;     // the page, one texel per pixel
  SDL_Texture* m_blocks = nullptr;     // the page pre-scaled into integer blocks
  int m_width = 0, m_height = 0, m_aspect_x = 1, m_aspect_y = 1;
  int m_blocks_w = 0, m_blocks_h = 0;
  bool m_blocks_failed = false;
  int m_max_texture = 8192;
  PictureFit m_fit;
  bool m_dirty = true;
  std::array<std::uint32_t, 256> m_colours{};  // ARGB of every byte a page may hold
  // The surface path: the page, and the scaler with colours in the surface's format.
  std::vector<std::uint8_t> m_page;
  SurfaceScaler m_scaler;
  Uint32 m_surface_format = 0;
  std::uint32_t m_black = 0;
  std::vector<std::uint32_t> m_converted;  // for surfaces that are not 32 bits a pixel
  // What the surface holds: the page drawn last, with its layout; `m_full` when the window's
  // content may be lost and the whole surface is drawn again.
  std::vector<std::uint8_t> m_drawn;
  PictureLayout m_drawn_layout;
  SDL_Surface* m_drawn_surface = nullptr;
  int m_drawn_w = 0, m_drawn_h = 0;
  bool m_full = true;
  bool m_pointer_wanted = false;
  // With a look other than sharp the picture is drawn in a shader where the renderer is
  // OpenGL, else by a LookScaler, on the surface or into a texture of the picture's size that
  // the renderer copies as it is.
  bool m_opengl = false;  // the renderer is SDL's "opengl" one
  bool m_shader_failed = false;
  std::unique_ptr<GlLook> m_gl_look;
  int m_said_shader = -1;  // how the looks were said to be drawn: 1 shader, 0 software
  Look m_look = Look::Sharp;
  std::optional<LookScaler> m_look_scaler;
  SDL_Texture* m_look_texture = nullptr;
  int m_look_texture_w = 0, m_look_texture_h = 0;
};

}  // namespace kelmori

// SPDX-License-Identifier: MIT
#include "host/window/sdl_presenter.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

#include "host/window/gpu_signs.h"
#include "runtime/palette.h"

namespace kelmori {
namespace {

// Shows a page of colour numbers in an SDL window, through a renderer or on the window's own
// surface; the constructor settles which for the presenter's lifetime. set_picture copies the page
// and raises m_dirty, and present draws only while that is raised. With a renderer, a look tries
// the shader, then a LookScaler's texture, then falls back to the sharp picture. The surface path
// compares the page with the one drawn last to redraw as few rows as it can, and m_full overrules
// that comparison. A fading afterglow raises m_dirty again from within the draw.
[[noreturn]] void fail(const char* what) {
  throw std::runtime_error(std::string(what) + ": " + SDL_GetError());
}

// A size in the settings wins over the desktop's. The rectangle is filled beforehand because the
// result of the SDL call is not looked at: where no bounds are reported, the default is worked out
// from 640 x 544.
WindowSize start_size(const WindowSettings& settings) {
  if (settings.size) return *settings.size;
  SDL_Rect usable{0, 0, 640, 480 + 64};
  SDL_GetDisplayUsableBounds(0, &usable);
  return default_window_size(usable.w, usable.h);
}

// Whether a renderer draws with a software rasteriser: SDL's own, or an OpenGL that Mesa emulates
// on the CPU (llvmpipe, softpipe), as under Xvfb.
bool renders_in_software(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  // A renderer that cannot be described counts as software, so the constructor gives it up for the
  // window's surface.
  if (SDL_GetRendererInfo(renderer, &info) != 0) return true;
  const std::string_view name = info.name;
  if (name == "software") return true;
  // The comparison takes in the first six letters only, so "opengles2" is examined further as
  // well. Back ends with other names, apart from "software", count as hardware at once.
  if (name.substr(0, 6) != "opengl") return false;
  using GetString = const unsigned char* (*)(unsigned int);
  // The function is fetched through SDL and needs the renderer's context current, as it is right
  // after the renderer is made. Where no function or no text comes back, the renderer is kept.
  const auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (get_string == nullptr) return false;
  constexpr unsigned int kGlRenderer = 0x1F01;
  const auto* text = reinterpret_cast<const char*>(get_string(kGlRenderer));
  if (text == nullptr) return false;
  const std::string_view gl = text;
  for (const std::string_view soft : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast"}) {
    if (gl.find(soft) != std::string_view::npos) return true;
  }
  return false;
}

}  // namespace

SdlPresenter::SdlPresenter(const WindowSettings& settings)
    : m_fit(settings.fit), m_look(settings.look) {
  for (int i = 0; i < 256; ++i) {
    // A page byte above 15 takes the last colour, so the table has an entry for all 256 values:
    // byte 200 becomes min(200, 15) = 15. The entries are opaque ARGB; red 0x12, green 0x34 and
    // blue 0x56 pack to 0xFF123456.
    const Rgb rgb = kPalette[std::min(i, 15)];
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

  // A window surface, here or under SDL's software renderer, goes to the X server as shared
  // memory, not through OpenGL.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // A renderer named in SDL_RENDER_DRIVER is used as it is. Otherwise none is made where the
  // machine shows that OpenGL could only draw in software, and one that turns out to draw in
  // software anyway gives way to the window's surface.
  const bool named = SDL_GetHint(SDL_HINT_RENDER_DRIVER) != nullptr;
  if (named || !opengl_would_be_software(gpu_signs(m_window))) {
    m_renderer =
        SDL_CreateRenderer(m_window, -1, SDL_RENDERER_PRESENTVSYNC | SDL_RENDERER_TARGETTEXTURE);
  }
  // A driver the user named gets a second try without vsync and render targets being asked for.
  // fill_blocks copes with a renderer that has no targets.
  if (m_renderer == nullptr && named) m_renderer = SDL_CreateRenderer(m_window, -1, 0);
  if (m_renderer != nullptr && !named && renders_in_software(m_renderer)) {
    SDL_DestroyRenderer(m_renderer);
    m_renderer = nullptr;
  }
  if (m_renderer == nullptr) {
    if (SDL_GetWindowSurface(m_window) == nullptr) {
      // The destructor does not run for an object whose constructor throws, so the window has to
      // be destroyed here.
      SDL_DestroyWindow(m_window);
      fail("cannot draw in the window");
    }
  } else {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(m_renderer, &info) == 0 && info.max_texture_width > 0) {
      // The smaller of the two limits is kept, since layout_for passes on a single number for both
      // directions. Where the renderer reports no limit, the member's initial 8192 stands.
      m_max_texture = std::min(info.max_texture_width, info.max_texture_height);
    }
    // The whole name must match here, unlike in renders_in_software: "opengles2" does not get the
    // shader and draws its looks through a LookScaler.
    m_opengl = info.name != nullptr && std::string_view(info.name) == "opengl";
  }
  // m_dirty starts out true, so this first present clears the window to black before there is a
  // picture.
  present();
}

SdlPresenter::~SdlPresenter() {
  // Its textures and program live in the renderer's context, current on this thread.
  m_gl_look.reset();
  // Textures belong to the renderer and the renderer to the window, so they go in that order;
  // destroying the renderer first would leave these texture pointers dangling.
  if (m_look_texture != nullptr) SDL_DestroyTexture(m_look_texture);
  if (m_blocks != nullptr) SDL_DestroyTexture(m_blocks);
  if (m_native != nullptr) SDL_DestroyTexture(m_native);
  if (m_renderer != nullptr) SDL_DestroyRenderer(m_renderer);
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
  // The flag is read before the switch, so `full` means that full screen is being left. The
  // pointer comes back then, or stays visible on entering if want_pointer asked for it.
  const bool full = (SDL_GetWindowFlags(m_window) & SDL_WINDOW_FULLSCREEN) != 0;
  SDL_SetWindowFullscreen(m_window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  SDL_ShowCursor(full || m_pointer_wanted ? SDL_ENABLE : SDL_DISABLE);
  m_dirty = m_full = true;
}

void SdlPresenter::set_look(Look look) {
  if (look == m_look) return;
  m_look = look;
  m_dirty = m_full = true;
}

// The scaler is kept until the look, the page's size or the picture's size differs from what its
// tables were built for. The picture's position is not compared, because the scaler is given only
// sizes. A rebuild replaces the object in place, so don't hold the returned reference across
// another call.
LookScaler& SdlPresenter::look_scaler(const PixelRect& picture) {
  const LookTables* tables = m_look_scaler ? &m_look_scaler->tables() : nullptr;
  if (tables == nullptr || tables->look != m_look || tables->source_width != m_width ||
      tables->source_height != m_height || tables->width != picture.w ||
      tables->height != picture.h) {
    m_look_scaler.emplace(m_look, m_width, m_height, picture.w, picture.h);
  }
  return *m_look_scaler;
}

void SdlPresenter::want_pointer(bool wanted) {
  if (wanted == m_pointer_wanted) return;
  // The wish is stored in a window too, where the pointer is left alone, so that toggle_fullscreen
  // can honour it later.
  m_pointer_wanted = wanted;
  const bool full = (SDL_GetWindowFlags(m_window) & SDL_WINDOW_FULLSCREEN) != 0;
  if (full) SDL_ShowCursor(wanted ? SDL_ENABLE : SDL_DISABLE);
}

std::optional<PicturePoint> SdlPresenter::picture_point(int x, int y) const {
  if (m_width <= 0 || m_height <= 0) return std::nullopt;
  // Mouse events count in the window's points, the output in pixels (more of them on a
  // display scaled for high density).
  int window_w = 0, window_h = 0, out_w = 0, out_h = 0;
  SDL_GetWindowSize(m_window, &window_w, &window_h);
  if (m_renderer != nullptr) {
    SDL_GetRendererOutputSize(m_renderer, &out_w, &out_h);
  } else {
    SDL_GetWindowSizeInPixels(m_window, &out_w, &out_h);
  }
  if (window_w <= 0 || window_h <= 0 || out_w <= 0 || out_h <= 0) return std::nullopt;
  // The product is formed in 64 bits before the division, so large coordinates do not overflow.
  // With a window 800 points wide and an output of 1600 pixels, x = 100 becomes 100 * 1600 / 800 =
  // 200.
  const int out_x = static_cast<int>(static_cast<long long>(x) * out_w / window_w);
  const int out_y = static_cast<int>(static_cast<long long>(y) * out_h / window_h);
  return kelmori::picture_point(layout_for(out_w, out_h), m_width, m_height, out_x, out_y);
}

void SdlPresenter::set_picture(const FrameView& view) {
  m_width = view.width;
  m_height = view.height;
  m_aspect_x = view.aspect_x;
  m_aspect_y = view.aspect_y;
  m_dirty = true;
  // The surface and the looks draw from the page itself.
  m_page.assign(view.pixels, view.pixels + static_cast<std::size_t>(m_width) * m_height);
  if (m_renderer == nullptr) return;

  int texture_w = 0, texture_h = 0;
  if (m_native != nullptr) SDL_QueryTexture(m_native, nullptr, nullptr, &texture_w, &texture_h);
  // The texture is replaced only when the page changes size; otherwise its texels are overwritten
  // in place.
  if (m_native == nullptr || texture_w != m_width || texture_h != m_height) {
    if (m_native != nullptr) SDL_DestroyTexture(m_native);
    m_native = SDL_CreateTexture(m_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                 m_width, m_height);
    if (m_native == nullptr) fail("cannot make a texture");
  }
  void* texels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(m_native, nullptr, &texels, &pitch) != 0) fail("cannot fill a texture");
  for (int y = 0; y < m_height; ++y) {
    const std::uint8_t* source = view.pixels + static_cast<std::size_t>(y) * m_width;
    // Rows are stepped in bytes by the pitch SDL returns, which may be larger than m_width * 4.
    auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(texels) +
                                                 static_cast<std::size_t>(y) * pitch);
    for (int x = 0; x < m_width; ++x) row[x] = m_colours[source[x]];
  }
  SDL_UnlockTexture(m_native);
}

PictureLayout SdlPresenter::layout_for(int out_w, int out_h) const {
  return layout_picture(out_w, out_h, m_width, m_height, m_aspect_x, m_aspect_y, m_fit,
                        m_max_texture);
}

bool SdlPresenter::present() {
  if (!m_dirty) return false;
  // Lowered before drawing, not after: a look whose afterglow still fades raises it again during
  // the draw, and clearing it afterwards would freeze the fade.
  m_dirty = false;
  return m_renderer != nullptr ? present_with_renderer() : present_on_surface();
}

void SdlPresenter::say_how_looks_are_drawn(bool shader) {
  // The member starts at -1, which matches neither 0 nor 1, so the first look drawn is reported.
  // After that a line is printed only when the method changes.
  if (m_said_shader == int{shader} || std::getenv("KELMORI_LOOK_LOG") == nullptr) return;
  m_said_shader = int{shader};
  std::fprintf(stderr, "kelmori: the look is drawn %s\n",
               shader ? "by an OpenGL shader" : "in software");
}

bool SdlPresenter::present_look_with_shader(const PictureLayout& layout) {
  if (!m_opengl || m_shader_failed) return false;
  // SDL makes its context current for what it draws, and the flush leaves it so: the black
  // around the picture.
  SDL_SetRenderDrawColor(m_renderer, 0, 0, 0, 255);
  SDL_RenderClear(m_renderer);
  SDL_RenderFlush(m_renderer);
  if (!m_gl_look) {
    // The shader is built at the first draw of a look, because only after the flush above is the
    // renderer's context current. A failure is remembered, so later presents go straight to the
    // software path.
    if (SDL_GL_GetCurrentContext() != nullptr) m_gl_look = GlLook::create();
    if (!m_gl_look) {
      m_shader_failed = true;
      return false;
    }
  }
  int out_w = 0, out_h = 0;
  SDL_GetRendererOutputSize(m_renderer, &out_w, &out_h);
  // The phosphor's afterglow: drawn again at the next refresh while it fades.
  if (m_gl_look->draw(m_look, m_page.data(), m_width, m_height, layout.picture, out_w, out_h)) {
    m_dirty = true;
  }
  SDL_RenderPresent(m_renderer);
  say_how_looks_are_drawn(true);
  return true;
}

bool SdlPresenter::present_look_with_renderer(const PictureLayout& layout) {
  if (present_look_with_shader(layout)) return true;
  say_how_looks_are_drawn(false);
  const PixelRect& p = layout.picture;
  // The texture has exactly the picture's size in output pixels, so the copy below is one to one
  // and nearest filtering leaves the scaler's pixels as they are. Returning false from here on
  // makes the caller draw the sharp picture.
  if (m_look_texture == nullptr || m_look_texture_w != p.w || m_look_texture_h != p.h) {
    if (m_look_texture != nullptr) SDL_DestroyTexture(m_look_texture);
    m_look_texture = SDL_CreateTexture(m_renderer, SDL_PIXELFORMAT_ARGB8888,
                                       SDL_TEXTUREACCESS_STREAMING, p.w, p.h);
    if (m_look_texture == nullptr) return false;
    SDL_SetTextureScaleMode(m_look_texture, SDL_ScaleModeNearest);
    m_look_texture_w = p.w;
    m_look_texture_h = p.h;
  }
  void* texels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(m_look_texture, nullptr, &texels, &pitch) != 0) return false;
  // The phosphor's afterglow: drawn again at the next refresh while it fades.
  if (look_scaler(p).draw_packed(m_page.data(), static_cast<std::uint32_t*>(texels), pitch, {},
                                 true)) {
    m_dirty = true;
  }
  SDL_UnlockTexture(m_look_texture);
  SDL_SetRenderDrawColor(m_renderer, 0, 0, 0, 255);
  SDL_RenderClear(m_renderer);
  const SDL_Rect picture{p.x, p.y, p.w, p.h};
  SDL_RenderCopy(m_renderer, m_look_texture, nullptr, &picture);
  SDL_RenderPresent(m_renderer);
  return true;
}

bool SdlPresenter::present_with_renderer() {
  int out_w = 0, out_h = 0;
  SDL_GetRendererOutputSize(m_renderer, &out_w, &out_h);
  if (m_look != Look::Sharp && m_native != nullptr) {
    const PictureLayout layout = layout_for(out_w, out_h);
    // A picture without area cannot have a texture, so it takes the sharp path below.
    if (layout.picture.w > 0 && layout.picture.h > 0 && present_look_with_renderer(layout)) {
      return true;
    }
  }
  PictureLayout layout;
  SDL_Texture* source = m_native;
  if (m_native != nullptr) {
    layout = layout_for(out_w, out_h);
    // This must come before the clear, since it switches the render target and back.
    SDL_Texture* blocks = layout.smooth ? fill_blocks(layout) : nullptr;
    // Without render targets the picture is filtered straight from the native pixels:
    // softer, but still right.
    const bool linear = layout.smooth && blocks == nullptr;
    SDL_SetTextureScaleMode(m_native, linear ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    if (blocks != nullptr) source = blocks;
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

SDL_Texture* SdlPresenter::fill_blocks(const PictureLayout& layout) {
  // A page 320 pixels wide with a prescale of 4 needs a target 1280 texels wide.
  const int blocks_w = m_width * layout.prescale_x;
  const int blocks_h = m_height * layout.prescale_y;
  if (m_blocks_failed) return nullptr;
  if (m_blocks == nullptr || blocks_w != m_blocks_w || blocks_h != m_blocks_h) {
    if (m_blocks != nullptr) SDL_DestroyTexture(m_blocks);
    m_blocks = SDL_CreateTexture(m_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                 blocks_w, blocks_h);
    // One failure, here or in setting the target, ends the attempts for good;
    // present_with_renderer then filters the native texture directly.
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
  // Nearest keeps each page pixel a hard-edged block. The smoothing comes later, when m_blocks is
  // copied to the window with its linear mode.
  SDL_SetTextureScaleMode(m_native, SDL_ScaleModeNearest);
  SDL_RenderCopy(m_renderer, m_native, nullptr, nullptr);
  // Without this the clear and the copy that follow in present_with_renderer would land in
  // m_blocks instead of the window.
  SDL_SetRenderTarget(m_renderer, nullptr);
  return m_blocks;
}

bool SdlPresenter::present_on_surface() {
  SDL_Surface* surface = SDL_GetWindowSurface(m_window);
  if (surface == nullptr) return false;
  // A surface of 4 bytes a pixel is drawn in place with colours in its own format. Others are
  // drawn as ARGB8888 in m_converted and converted at the end.
  const bool direct = surface->format->BytesPerPixel == 4;
  const Uint32 format = direct ? surface->format->format : Uint32{SDL_PIXELFORMAT_ARGB8888};
  // The colour table is rebuilt only when the format differs from the last one, which starts at 0
  // so that the first draw fills it.
  if (format != m_surface_format) {
    m_surface_format = format;
    SDL_PixelFormat* pixel_format = SDL_AllocFormat(format);
    std::array<std::uint32_t, 256> colours{};
    for (int i = 0; i < 256; ++i) {
      const Rgb rgb = kPalette[std::min(i, 15)];
      colours[i] = SDL_MapRGB(pixel_format, rgb.r, rgb.g, rgb.b);
    }
    m_black = SDL_MapRGB(pixel_format, 0, 0, 0);
    SDL_FreeFormat(pixel_format);
    m_scaler.set_colours(colours);
  }

  const int out_w = surface->w, out_h = surface->h;
  const PictureLayout layout = m_page.empty() ? PictureLayout{} : layout_for(out_w, out_h);
  // Where the surface already holds this layout's picture of the last page, only the rows that
  // changed are drawn again: in most frames of the scenes that is a fraction of the picture.
  // A look draws the whole picture each time (its afterglow changes what an unchanged page
  // shows).
  const bool full = m_full || m_look != Look::Sharp || !direct || surface != m_drawn_surface ||
                    out_w != m_drawn_w || out_h != m_drawn_h || layout != m_drawn_layout ||
                    m_drawn.size() != m_page.size();
  std::vector<bool> changed;
  if (!full) {
    changed.resize(static_cast<std::size_t>(m_height));
    bool any = false;
    for (int y = 0; y < m_height; ++y) {
      const std::size_t at = static_cast<std::size_t>(y) * m_width;
      changed[y] = std::memcmp(m_page.data() + at, m_drawn.data() + at, m_width) != 0;
      any = any || changed[y];
    }
    // The surface already shows this page, so nothing is presented and the record of what was
    // drawn stays valid.
    if (!any) return false;
  }

  std::uint32_t* out = nullptr;
  int pitch = out_w * 4;
  if (direct) {
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    out = static_cast<std::uint32_t*>(surface->pixels);
    pitch = surface->pitch;
  } else {
    m_converted.resize(static_cast<std::size_t>(out_w) * out_h);
    out = m_converted.data();
  }
  const PixelRect& p = layout.picture;
  // A picture may reach beyond the surface, and the bars must stay inside it. With x = -40 and a
  // width of 880 on a surface 800 wide, left is 0 and right is min(840, 800) = 800, so neither
  // side gets a bar.
  const int left = std::clamp(p.x, 0, out_w), right = std::clamp(p.x + p.w, 0, out_w);
  if (full) {
    // Black bars around the picture.
    const int top = std::clamp(p.y, 0, out_h), bottom = std::clamp(p.y + p.h, 0, out_h);
    // Bars are painted only in a full draw; a partial one relies on the surface still holding
    // them. Before the first picture every row is black.
    for (int y = 0; y < out_h; ++y) {
      auto* row = reinterpret_cast<std::uint32_t*>(reinterpret_cast<std::uint8_t*>(out) +
                                                   static_cast<std::ptrdiff_t>(y) * pitch);
      if (y < top || y >= bottom || m_page.empty()) {
        std::fill(row, row + out_w, m_black);
      } else {
        std::fill(row, row + left, m_black);
        std::fill(row + right, row + out_w, m_black);
      }
    }
  }
  std::vector<SurfaceScaler::RowSpan> written;
  // A look draws the whole picture where it lies inside the surface; one that does not fit
  // (a pixel-perfect picture larger than the window) is drawn sharp.
  const bool look = m_look != Look::Sharp && !m_page.empty() && p.w > 0 && p.h > 0 && p.x >= 0 &&
                    p.y >= 0 && p.x + p.w <= out_w && p.y + p.h <= out_h;
  if (look) {
    const SDL_PixelFormat* f = direct ? surface->format : nullptr;
    const LookScaler::PixelFormat pixel_format =
        f != nullptr ? LookScaler::PixelFormat{f->Rshift, f->Gshift, f->Bshift, f->Amask}
                     : LookScaler::PixelFormat{};
    // The pitch counts bytes, so the offset is taken on a byte pointer, with 4 bytes for each
    // pixel across. `look` has already ruled out a negative x or y.
    std::uint32_t* corner = reinterpret_cast<std::uint32_t*>(
        reinterpret_cast<std::uint8_t*>(out) + static_cast<std::ptrdiff_t>(p.y) * pitch + 4 * p.x);
    // The phosphor's afterglow: drawn again at the next refresh while it fades.
    if (look_scaler(p).draw_packed(m_page.data(), corner, pitch, pixel_format, true)) {
      m_dirty = true;
    }
    say_how_looks_are_drawn(false);
    written.push_back({p.y, p.y + p.h});
  } else if (!m_page.empty()) {
    const FrameView view{m_width, m_height, m_page.data(), 0, m_aspect_x, m_aspect_y};
    written = m_scaler.scale(view, layout, out, out_w, out_h, pitch, full ? nullptr : &changed);
  }
  if (direct) {
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  } else {
    SDL_ConvertPixels(out_w, out_h, SDL_PIXELFORMAT_ARGB8888, out, pitch, surface->format->format,
                      surface->pixels, surface->pitch);
  }
  if (full) {
    SDL_UpdateWindowSurface(m_window);
  } else {
    std::vector<SDL_Rect> rects;
    for (const SurfaceScaler::RowSpan& span : written) {
      // Spans are half open: y0 = 10 and y1 = 14 make a rectangle 4 rows high. It leaves out the
      // side bars, which have not changed.
      rects.push_back({left, span.y0, right - left, span.y1 - span.y0});
    }
    SDL_UpdateWindowSurfaceRects(m_window, rects.data(), static_cast<int>(rects.size()));
  }
  m_full = false;
  // Copied rather than moved, because m_page is needed again when an afterglow or an invalidate
  // calls for a redraw without a new set_picture.
  m_drawn = m_page;
  m_drawn_surface = surface;
  m_drawn_w = out_w;
  m_drawn_h = out_h;
  m_drawn_layout = layout;
  return true;
}

}  // namespace kelmori

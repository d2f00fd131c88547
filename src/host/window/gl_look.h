// SPDX-License-Identifier: MIT
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "host/scaling/look.h"
#include "host/scaling/picture_layout.h"

namespace kelmori {

// Draws a page with a look in an OpenGL shader, inside the context of SDL's "opengl"
// renderer. The shader computes what LookScaler computes, from the same LookTables and area
// taps handed over as textures, in the same whole-number steps, so the two pictures agree
// within a level or two. A mono look's afterglow is kept on the GPU: each draw renders the
// phosphor's intensity into one of two textures, from the other one's, and tints it onto the
// window.
//
// Made and used on the thread that owns the renderer, with its context current: between
// SDL_RenderFlush and SDL_RenderPresent. Every piece of OpenGL state it changes is put back as
// it was, so SDL's renderer (which keeps a copy of its state) carries on as if nothing ran.
class GlLook {
 public:
  struct Functions;
  // Null where the context lacks what the shader needs (GLSL 1.30, float textures and
  // framebuffer objects: OpenGL 3.0), or where the shader does not build.
  static std::unique_ptr<GlLook> create();
  ~GlLook();
  GlLook(const GlLook&) = delete;
  GlLook& operator=(const GlLook&) = delete;

  // Draws the `source_width` x `source_height` page of colour numbers with `look` onto
  // `picture` of the window's `out_width` x `out_height` pixels (its top left corner at
  // `picture.x`, `picture.y` from the top). Returns whether the afterglow of a change still
  // fades, so that the next refresh should draw again.
  bool draw(Look look, const std::uint8_t* page, int source_width, int source_height,
            const PixelRect& picture, int out_width, int out_height);

 private:
  explicit GlLook(std::unique_ptr<Functions> gl);
  void prepare(Look look, int source_width, int source_height, int width, int height);

  std::unique_ptr<Functions> m_gl;
  unsigned m_program = 0;
  unsigned m_page = 0;      // R8: the colour numbers
  unsigned m_across = 0;    // R32F: per output column its taps, then its gain in each channel
  unsigned m_down = 0;      // R32F: per output row its taps, then its gain
  unsigned m_glow[2] = {};  // R8: the phosphor's intensity shown, this draw and the last
  unsigned m_glow_buffers[2] = {};  // a framebuffer on each
  int m_glow_now = 0;               // which one the last draw wrote
  // What the textures hold.
  bool m_prepared = false;
  Look m_look = Look::Sharp;
  int m_source_width = 0, m_source_height = 0, m_width = 0, m_height = 0;
  LookTables m_tables;
  int m_kept = 0;         // the afterglow's share of the last draw, in 1/256
  int m_fade_frames = 0;  // draws of an unchanged page until a change's afterglow is gone
  int m_fading = 0;       // draws of it left
  std::vector<std::uint8_t> m_drawn;  // the page drawn last
};

}  // namespace kelmori

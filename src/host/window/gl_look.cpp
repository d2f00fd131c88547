// SPDX-License-Identifier: MIT
#include "host/window/gl_look.h"

// The prototypes only name the functions' types: every one is reached through
// SDL_GL_GetProcAddress, in the driver SDL's renderer loaded.
#define GL_GLEXT_PROTOTYPES 1
#include <SDL.h>
#include <SDL_opengl.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

#include "host/scaling/plane_scaler.h"

namespace kelmori {

// Draws a look with a fragment shader inside the OpenGL context that SDL's renderer already uses.
// create() fetches the driver's entry points, builds the program and reserves the texture and
// framebuffer names, or returns null. From then on draw() does the work: it calls prepare() to
// rebuild the tables when the look or a size changes, uploads the page of colour numbers when its
// bytes change, and draws one quad over the picture. A mono look with persistence takes two passes
// through a pair of glow textures, each draw reading the one the last draw wrote. SavedState
// brackets the GL work in draw(), so the renderer's own state survives it.
#define KELMORI_GL_FUNCTIONS(X)                                                                    \
  X(GetIntegerv)                                                                                   \
  X(GetString) X(IsEnabled) X(Enable) X(Disable) X(Viewport) X(ActiveTexture) X(BindTexture)       \
      X(GenTextures) X(DeleteTextures) X(TexImage2D) X(TexSubImage2D) X(TexParameteri)             \
          X(PixelStorei) X(Begin) X(End) X(Vertex2f) X(CreateShader) X(ShaderSource)               \
              X(CompileShader) X(GetShaderiv) X(GetShaderInfoLog) X(DeleteShader) X(CreateProgram) \
                  X(AttachShader) X(LinkProgram) X(GetProgramiv) X(GetProgramInfoLog)              \
                      X(DeleteProgram) X(UseProgram) X(GetUniformLocation) X(Uniform1i)            \
                          X(Uniform4i) X(Uniform3fv) X(GenFramebuffers) X(DeleteFramebuffers)      \
                              X(BindFramebuffer) X(FramebufferTexture2D) X(CheckFramebufferStatus)

struct GlLook::Functions {
// The member takes its type from the header's prototype, so a call with the wrong arguments fails
// to compile. A name added to the list above gets both its pointer here and its lookup in
// create().
#define KELMORI_GL_MEMBER(name) decltype(&::gl##name) name = nullptr;
  KELMORI_GL_FUNCTIONS(KELMORI_GL_MEMBER)
#undef KELMORI_GL_MEMBER
};

namespace {

// The shader spells this layout out in plain numbers: weights from row 2 and gains from row 11,
// which is 2 + 9. A change to the tap count has to be made there too.
constexpr int kTaps = 9;  // AxisTaps::weight
// Rows of the tables' textures: first, count, the weights, then the gains.
constexpr int kGainRow = 2 + kTaps;

// The vertex passes through without a matrix, so whatever projection the renderer has set has no
// effect and quad() can give its corners directly in -1..1.
const char* const kVertexShader = R"(#version 130
void main() { gl_Position = gl_Vertex; }
)";

// The same steps as LookScaler, each rounded as it rounds: every value is a whole number
// below 2^24, which a float holds exactly, and each division is by a power of two.
// stage 0 draws the look onto the window; 1 draws a mono look's intensity, kept against the
// last draw's afterglow in `glow`, into a texture; 2 tints that texture onto the window.
const char* const kFragmentShader = R"(#version 130
uniform sampler2D page;
uniform sampler2D across;
uniform sampler2D down;
uniform sampler2D glow;
uniform vec3 colours[16];
uniform vec3 phosphor;
uniform ivec4 picture;
uniform int out_height;
uniform int channels;
uniform int blur;
uniform int kept;
uniform int stage;

float fetch(sampler2D table, int cell, int row) {
  return texelFetch(table, ivec2(cell, row), 0).r;
}

// Source row r scaled across to output column x, in channel c.
float scaled(int r, int x, int c) {
  int first = int(fetch(across, x, 0));
  int count = int(fetch(across, x, 1));
  float sum = 128.0;
  for (int k = 0; k < count; ++k) {
    int n = int(texelFetch(page, ivec2(first + k, r), 0).r * 255.0 + 0.5) & 15;
    sum += colours[n][c] * fetch(across, x, 2 + k);
  }
  return floor(sum / 256.0);
}

// ... and the beam's spot: a share of each neighbouring column, the edge repeated beyond it.
float blurred(int r, int x, int c) {
  float middle = scaled(r, x, c);
  if (blur == 0) return middle;
  float left = scaled(r, max(x - 1, 0), c);
  float right = scaled(r, min(x + 1, picture.z - 1), c);
  return floor((float(blur) * (left + right) + float(256 - 2 * blur) * middle + 128.0) / 256.0);
}

// Output pixel x, y of the picture in channel c, with its gains.
float look(int x, int y, int c) {
  int first = int(fetch(down, y, 0));
  int count = int(fetch(down, y, 1));
  float sum = 128.0;
  for (int k = 0; k < count; ++k) sum += blurred(first + k, x, c) * fetch(down, y, 2 + k);
  float v = floor(sum / 256.0);
  float gain = min(1023.0, floor((fetch(across, x, 11 + c) * fetch(down, y, 11) + 128.0) / 256.0));
  return min(255.0, floor((v + 0.5) * gain / 256.0));
}

float tint(float intensity, float channel) {
  return floor((intensity * channel + 127.0) / 255.0 + 0.001);
}

void main() {
  int x = int(gl_FragCoord.x) - picture.x;
  int y = out_height - 1 - int(gl_FragCoord.y) - picture.y;
  ivec2 kept_at = ivec2(x, picture.w - 1 - y);
  if (stage == 2) {
    float i = floor(texelFetch(glow, kept_at, 0).r * 255.0 + 0.5);
    gl_FragColor = vec4(tint(i, phosphor.r), tint(i, phosphor.g), tint(i, phosphor.b), 255.0) / 255.0;
    return;
  }
  if (channels == 1) {
    float i = look(x, y, 0);
    if (stage == 1) {
      float last = floor(texelFetch(glow, kept_at, 0).r * 255.0 + 0.5);
      i = max(i, floor(last * float(kept) / 256.0));
      gl_FragColor = vec4(i / 255.0, 0.0, 0.0, 1.0);
      return;
    }
    gl_FragColor = vec4(tint(i, phosphor.r), tint(i, phosphor.g), tint(i, phosphor.b), 255.0) / 255.0;
    return;
  }
  gl_FragColor = vec4(look(x, y, 0), look(x, y, 1), look(x, y, 2), 255.0) / 255.0;
}
)";

// Sets one texture's storage and filtering (none: the shader fetches whole texels).
void make_texture(GlLook::Functions& gl, unsigned texture, GLint internal, int width, int height,
                  GLenum format, GLenum type, const void* data) {
  // The texture is bound on whichever unit is active and stays bound there, so the caller picks
  // the unit first and draw() binds all four again afterwards. Null `data` allocates storage with
  // undefined contents.
  gl.BindTexture(GL_TEXTURE_2D, texture);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  gl.TexImage2D(GL_TEXTURE_2D, 0, internal, width, height, 0, format, type, data);
}

// A table's texture: one column per output cell, its taps down the rows and then `gains`
// rows of its gains.
std::vector<float> taps_table(const std::vector<AxisTaps>& taps,
                              const std::vector<const std::vector<std::uint16_t>*>& gains) {
  const std::size_t n = taps.size();
  // The table is stored row by row with n cells to a row, as TexImage2D reads it. With n = 640,
  // the second weight (k = 1) of column 5 lies at (2 + 1) * 640 + 5 = 1925, which the shader
  // fetches as cell 5, row 3. Each gains vector must hold at least n values.
  std::vector<float> table(n * (kGainRow + gains.size()));
  for (std::size_t j = 0; j < n; ++j) {
    table[j] = static_cast<float>(taps[j].first);
    table[n + j] = static_cast<float>(taps[j].count);
    for (int k = 0; k < kTaps; ++k) table[(2 + k) * n + j] = taps[j].weight[k];
    for (std::size_t g = 0; g < gains.size(); ++g) table[(kGainRow + g) * n + j] = (*gains[g])[j];
  }
  return table;
}

// Returns the shader's name, or 0 once the driver's log has gone to stderr and the failed shader
// is deleted; the caller owns a shader that is returned. `source` must end in a null, since no
// length is passed with it.
unsigned compile(GlLook::Functions& gl, GLenum kind, const char* source) {
  const unsigned shader = gl.CreateShader(kind);
  gl.ShaderSource(shader, 1, &source, nullptr);
  gl.CompileShader(shader);
  GLint ok = 0;
  gl.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    // The zeroed buffer keeps the message printable even if the driver writes no log; a longer log
    // is cut to fit.
    char log[1024] = {};
    gl.GetShaderInfoLog(shader, sizeof log, nullptr, log);
    std::fprintf(stderr, "kelmori: the look's shader does not build, drawn in software: %s\n", log);
    gl.DeleteShader(shader);
    return 0;
  }
  return shader;
}

// The state this file changes, taken before and put back after, so that SDL's renderer finds
// what it left.
struct SavedState {
  explicit SavedState(GlLook::Functions& gl) : gl(gl) {
    gl.GetIntegerv(GL_CURRENT_PROGRAM, &program);
    // The active unit has to be read before the loop, which changes it. Read afterwards it would
    // be unit 3 every time, and the renderer would get the wrong unit back.
    gl.GetIntegerv(GL_ACTIVE_TEXTURE, &active);
    for (int unit = 0; unit < 4; ++unit) {
      gl.ActiveTexture(GL_TEXTURE0 + unit);
      // This query answers for the active unit only, hence the switch before each one. Four units
      // are covered because the shader has four samplers; a fifth would need this loop, the one in
      // the destructor and the array widened.
      gl.GetIntegerv(GL_TEXTURE_BINDING_2D, &textures[unit]);
    }
    gl.GetIntegerv(GL_VIEWPORT, viewport.data());
    gl.GetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    gl.GetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    gl.GetIntegerv(GL_UNPACK_ROW_LENGTH, &row_length);
    blend = gl.IsEnabled(GL_BLEND);
    scissor = gl.IsEnabled(GL_SCISSOR_TEST);
  }
  ~SavedState() {
    gl.UseProgram(static_cast<GLuint>(program));
    for (int unit = 0; unit < 4; ++unit) {
      gl.ActiveTexture(GL_TEXTURE0 + unit);
      gl.BindTexture(GL_TEXTURE_2D, static_cast<GLuint>(textures[unit]));
    }
    // This comes after the loop, because putting the bindings back moves the active unit again.
    gl.ActiveTexture(static_cast<GLenum>(active));
    gl.Viewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    gl.BindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(framebuffer));
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    gl.PixelStorei(GL_UNPACK_ROW_LENGTH, row_length);
    // Only the enabled case needs an action: draw() turns these two off and nothing here turns
    // them on. Code that enabled either one would need the opposite case as well.
    if (blend) gl.Enable(GL_BLEND);
    if (scissor) gl.Enable(GL_SCISSOR_TEST);
  }
  SavedState(const SavedState&) = delete;
  SavedState& operator=(const SavedState&) = delete;

  GlLook::Functions& gl;
  GLint program = 0, active = GL_TEXTURE0, framebuffer = 0, alignment = 4, row_length = 0;
  std::array<GLint, 4> textures{};
  std::array<GLint, 4> viewport{};
  GLboolean blend = GL_FALSE, scissor = GL_FALSE;
};

// One quad over the viewport's `x0`..`x1`, `y0`..`y1` in its -1..1 coordinates.
void quad(GlLook::Functions& gl, float x0, float y0, float x1, float y1) {
  // Immediate mode needs a context that still has the old fixed-function calls, but no vertex
  // buffer or array state, so there is none to save. The program and its uniforms must be set
  // before this.
  gl.Begin(GL_QUADS);
  gl.Vertex2f(x0, y0);
  gl.Vertex2f(x1, y0);
  gl.Vertex2f(x1, y1);
  gl.Vertex2f(x0, y1);
  gl.End();
}

}  // namespace

// The renderer's context must be current, both for the lookups and for the GL calls after them.
// Null means that a function is missing, the version is below 3, or the shader does not build or
// link.
std::unique_ptr<GlLook> GlLook::create() {
  auto gl = std::make_unique<Functions>();
// The return inside the macro leaves create() itself, so a single missing function gives up the
// whole look and no later call has to test its pointer.
#define KELMORI_GL_LOAD(name)                                                         \
  gl->name = reinterpret_cast<decltype(gl->name)>(SDL_GL_GetProcAddress("gl" #name)); \
  if (gl->name == nullptr) return nullptr;
  KELMORI_GL_FUNCTIONS(KELMORI_GL_LOAD)
#undef KELMORI_GL_LOAD
  GLint major = 0;
  // A context older than 3.0 does not know this query: it raises an error and leaves `major` at
  // its initial 0, which the test below turns away.
  gl->GetIntegerv(GL_MAJOR_VERSION, &major);
  if (major < 3) return nullptr;
  std::unique_ptr<GlLook> look(new GlLook(std::move(gl)));
  Functions& f = *look->m_gl;
  const unsigned vertex = compile(f, GL_VERTEX_SHADER, kVertexShader);
  const unsigned fragment = vertex != 0 ? compile(f, GL_FRAGMENT_SHADER, kFragmentShader) : 0;
  if (fragment == 0) {
    if (vertex != 0) f.DeleteShader(vertex);
    return nullptr;
  }
  // The object owns the program from here on, so the early return after a failed link frees it
  // through the destructor.
  look->m_program = f.CreateProgram();
  f.AttachShader(look->m_program, vertex);
  f.AttachShader(look->m_program, fragment);
  f.LinkProgram(look->m_program);
  // The shaders are still attached to the program, so this only marks them; the driver frees them
  // when the program goes.
  f.DeleteShader(vertex);
  f.DeleteShader(fragment);
  GLint linked = 0;
  f.GetProgramiv(look->m_program, GL_LINK_STATUS, &linked);
  if (!linked) {
    char log[1024] = {};
    f.GetProgramInfoLog(look->m_program, sizeof log, nullptr, log);
    std::fprintf(stderr, "kelmori: the look's shader does not link, drawn in software: %s\n", log);
    return nullptr;
  }
  SavedState saved(f);
  // Uniform1i writes to the program in use, so it has to be current first. The sampler units then
  // stay with the program, and draw() only has to bind its textures in the same order: page,
  // across, down, glow.
  f.UseProgram(look->m_program);
  const char* const samplers[] = {"page", "across", "down", "glow"};
  for (int unit = 0; unit < 4; ++unit) {
    f.Uniform1i(f.GetUniformLocation(look->m_program, samplers[unit]), unit);
  }
  // These calls only reserve names. Storage and attachments wait for prepare(), which knows the
  // sizes.
  f.GenTextures(1, &look->m_page);
  f.GenTextures(1, &look->m_across);
  f.GenTextures(1, &look->m_down);
  f.GenTextures(2, look->m_glow);
  f.GenFramebuffers(2, look->m_glow_buffers);
  return look;
}

GlLook::GlLook(std::unique_ptr<Functions> gl) : m_gl(std::move(gl)) {}

// The context the names were made in must still be current here, so this object has to go before
// the renderer does.
GlLook::~GlLook() {
  Functions& gl = *m_gl;
  if (m_glow_buffers[0] != 0) gl.DeleteFramebuffers(2, m_glow_buffers);
  const unsigned textures[] = {m_page, m_across, m_down, m_glow[0], m_glow[1]};
  for (unsigned texture : textures) {
    if (texture != 0) gl.DeleteTextures(1, &texture);
  }
  if (m_program != 0) gl.DeleteProgram(m_program);
}

// Rebuilds everything that depends on the look or on a size. It changes bindings and unpack
// settings without putting them back, so it may only run under draw()'s SavedState.
void GlLook::prepare(Look look, int source_width, int source_height, int width, int height) {
  Functions& gl = *m_gl;
  m_tables = look_tables(look, source_width, source_height, width, height);
  const std::vector<AxisTaps> columns = area_taps(source_width, width);
  const std::vector<AxisTaps> rows = area_taps(source_height, height);
  const std::vector<float> across = taps_table(
      columns, {&m_tables.column_gain[0], &m_tables.column_gain[1], &m_tables.column_gain[2]});
  const std::vector<float> down = taps_table(rows, {&m_tables.row_gain});
  // Rows of bytes are packed without padding, while GL by default expects each to start at a
  // multiple of four: a 322-wide page would be read skewed. The row length is cleared too, as the
  // renderer may have left its own.
  gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  gl.ActiveTexture(GL_TEXTURE0);
  // The page goes in as one byte per pixel, which the shader reads as 0..1 and multiplies by 255
  // to recover the colour number. It has no contents yet; clearing m_drawn below makes draw()
  // upload them.
  make_texture(gl, m_page, GL_R8, source_width, source_height, GL_RED, GL_UNSIGNED_BYTE, nullptr);
  make_texture(gl, m_across, GL_R32F, width, kGainRow + 3, GL_RED, GL_FLOAT, across.data());
  make_texture(gl, m_down, GL_R32F, height, kGainRow + 1, GL_RED, GL_FLOAT, down.data());
  m_kept = 0;
  m_fade_frames = 0;
  if (m_tables.mono && m_tables.persistence > 0) {
    // Persistence becomes a whole number of 1/256 shares, 0.5 giving 128. The fade is then 255,
    // 127, 63, 31, 15, 7, 3, 1, 0, so m_fade_frames is 8. The share must stay below 256, or the
    // loop would never reach zero.
    m_kept = static_cast<int>(256 * m_tables.persistence + 0.5);
    // The afterglow fades by `kept` / 256 a draw, rounded down: gone after these many.
    for (int v = 255; v > 0; v = v * m_kept >> 8) ++m_fade_frames;
    // Both textures start black, so the first draw finds no afterglow, whichever of the two
    // m_glow_now points to.
    const std::vector<std::uint8_t> dark(static_cast<std::size_t>(width) * height);
    for (int n = 0; n < 2; ++n) {
      make_texture(gl, m_glow[n], GL_R8, width, height, GL_RED, GL_UNSIGNED_BYTE, dark.data());
      gl.BindFramebuffer(GL_FRAMEBUFFER, m_glow_buffers[n]);
      gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_glow[n], 0);
      if (gl.CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) m_kept = 0;
    }
  }
  m_fading = 0;
  // Forgetting the last page forces an upload into the new texture, even when the same bytes come
  // again.
  m_drawn.clear();
  m_look = look;
  m_source_width = source_width;
  m_source_height = source_height;
  m_width = width;
  m_height = height;
  m_prepared = true;
}

// Draws `page`, source_width * source_height colour numbers without row padding, into `picture` on
// an output of the given size, and leaves the pixels around it alone. Returns true while an
// afterglow may still be fading, so the caller should draw again even if the page stays the same.
// The output's sides divide below and must not be zero.
bool GlLook::draw(Look look, const std::uint8_t* page, int source_width, int source_height,
                  const PixelRect& picture, int out_width, int out_height) {
  Functions& gl = *m_gl;
  // Taken before any other GL call, so that prepare() is covered too, and put back on return. Its
  // framebuffer is also where the final pass draws.
  SavedState saved(gl);
  gl.Disable(GL_BLEND);
  gl.Disable(GL_SCISSOR_TEST);
  if (!m_prepared || look != m_look || source_width != m_source_width ||
      source_height != m_source_height || picture.w != m_width || picture.h != m_height) {
    prepare(look, source_width, source_height, picture.w, picture.h);
  }
  const std::size_t size = static_cast<std::size_t>(source_width) * source_height;
  // The size is compared first, so std::equal never reads past the end of the copy. It is the
  // contents that count, so the caller may reuse one buffer for each page.
  const bool changed = m_drawn.size() != size || !std::equal(page, page + size, m_drawn.begin());
  if (changed) {
    m_drawn.assign(page, page + size);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindTexture(GL_TEXTURE_2D, m_page);
    gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, source_width, source_height, GL_RED, GL_UNSIGNED_BYTE,
                     page);
    // A new page restarts the count, as what it replaces has yet to fade. With 8 fade frames this
    // draw and the next seven return true, and the eighth unchanged one returns false.
    m_fading = m_fade_frames;
  } else if (m_fading > 0) {
    --m_fading;
  }

  gl.UseProgram(m_program);
  const unsigned textures[] = {m_page, m_across, m_down, m_glow[m_glow_now]};
  for (int unit = 0; unit < 4; ++unit) {
    gl.ActiveTexture(GL_TEXTURE0 + unit);
    gl.BindTexture(GL_TEXTURE_2D, textures[unit]);
  }
  // Colours stay on the 0..255 scale, because the shader rounds in whole numbers and divides by
  // 255 only when it writes the pixel.
  std::array<float, 48> colours{};
  for (std::size_t n = 0; n < 16; ++n) {
    colours[3 * n] = m_tables.colours[n].r;
    colours[3 * n + 1] = m_tables.colours[n].g;
    colours[3 * n + 2] = m_tables.colours[n].b;
  }
  const float phosphor[] = {float(m_tables.phosphor.r), float(m_tables.phosphor.g),
                            float(m_tables.phosphor.b)};
  const auto uniform = [&](const char* name) { return gl.GetUniformLocation(m_program, name); };
  gl.Uniform3fv(uniform("colours"), 16, colours.data());
  gl.Uniform3fv(uniform("phosphor"), 1, phosphor);
  gl.Uniform1i(uniform("channels"), m_tables.mono ? 1 : 3);
  gl.Uniform1i(uniform("blur"), m_tables.blur);
  gl.Uniform1i(uniform("kept"), m_kept);

  // m_kept is above zero only for a mono look with persistence; other looks skip this pass and go
  // to the window in one.
  if (m_kept > 0) {
    // The intensity against the last draw's afterglow, into the other texture.
    const int next = 1 - m_glow_now;
    // A texture cannot be read and drawn into at once, so the two take turns: unit 3 holds the
    // last draw's result while the other one is filled.
    gl.BindFramebuffer(GL_FRAMEBUFFER, m_glow_buffers[next]);
    gl.Viewport(0, 0, m_width, m_height);
    // The glow texture is exactly the picture's size, so the picture sits at 0, 0 here and its
    // height stands in for the output's. The final pass sets all three of these uniforms again.
    gl.Uniform4i(uniform("picture"), 0, 0, m_width, m_height);
    gl.Uniform1i(uniform("out_height"), m_height);
    gl.Uniform1i(uniform("stage"), 1);
    quad(gl, -1, -1, 1, 1);
    m_glow_now = next;
    // The final pass has to tint the intensity just drawn, not the one before it, so unit 3 moves
    // to the new texture.
    gl.ActiveTexture(GL_TEXTURE3);
    gl.BindTexture(GL_TEXTURE_2D, m_glow[m_glow_now]);
    gl.BindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(saved.framebuffer));
  }
  gl.Viewport(0, 0, out_width, out_height);
  gl.Uniform4i(uniform("picture"), picture.x, picture.y, picture.w, picture.h);
  gl.Uniform1i(uniform("out_height"), out_height);
  gl.Uniform1i(uniform("stage"), m_kept > 0 ? 2 : 0);
  // Picture pixels become -1..1: on an output 800 wide, x = 80 and w = 640 give -0.8 to 0.8. GL
  // counts y upwards and the picture downwards, so the bottom edge comes first: at a height of
  // 600, y = 30 and h = 480 give y0 = 1 - 1020 / 600 = -0.7 and y1 = 0.9.
  const float x0 = 2.0f * picture.x / out_width - 1,
              x1 = 2.0f * (picture.x + picture.w) / out_width - 1;
  const float y0 = 1 - 2.0f * (picture.y + picture.h) / out_height,
              y1 = 1 - 2.0f * picture.y / out_height;
  quad(gl, x0, y0, x1, y1);
  return m_fading > 0;
}

}  // namespace kelmori

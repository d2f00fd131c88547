// SPDX-License-Identifier: MIT
// Draws the program's pictures on a canvas: the colour indices through the palette, then the
// native picture repeated into whole blocks filling the canvas (the browser shrinks the
// canvas smoothly into its place as it composites the page); or a look (crt, green, amber,
// white) in WebGL 2 at the picture's size, from the tables the program works out for it. A
// mono look's phosphor glows on after a change, as in the window: its pictures are drawn at
// the animation frames, one refresh each, and after a change at every one until the glow is
// gone.
// Used by draw_worker.js off the main thread, and by page.js where there is no worker to do
// it.
'use strict';
self.PictureDrawer = class {
  // `told(picture, glowing)`: called when a picture handed to draw() is on the canvas (then
  // with the picture), and when a look's glow is gone (then with null); `glowing`: whether the
  // glow still fades.
  constructor(canvas, told) {
    this.screen = canvas.getContext('2d', { alpha: false });
    this.source = typeof OffscreenCanvas === 'function' ? new OffscreenCanvas(1, 1)
                                                        : document.createElement('canvas');
    this.source2d = this.source.getContext('2d');
    this.colours = new Uint32Array(16);
    this.image = null;
    this.shader = undefined;  // the LookShader, made with the first tables; null without WebGL
    this.told = told;
    this.next = null;       // a picture for the next refresh of a glowing look
    this.blocks = [0, 0];   // the size of the picture a refresh draws, in canvas pixels
    this.frame = 0;         // the animation frame asked for, 0 when none
    this.glowing = false;   // whether the last refresh left some glow to fade
    this.refreshes = 0;     // the look's refreshes drawn with a glow
    this.stepped = false;   // a test's: a refresh only when it calls refresh()
  }

  // A look's tables for one picture size (see web_presenter.cpp). The glow starts dark.
  setLook(tables) {
    if (this.shader === undefined) this.shader = LookShader.make();
    if (this.shader) this.shader.setTables(tables);
    this.glowing = false;
    // A picture that waits for a refresh of a look that no longer glows is drawn now.
    if (this.next && !this.glows(this.next)) this.draw(this.takeNext());
  }

  // 16 times red, green and blue.
  setPalette(rgb) {
    for (let i = 0; i < 16; ++i) {
      this.colours[i] = 0xff000000 | (rgb[3 * i + 2] << 16) | (rgb[3 * i + 1] << 8) | rgb[3 * i];
    }
  }

  // Whether `picture` is drawn by a look whose phosphor glows on, at the next refresh.
  glows({ look, width, height }) {
    return Boolean(look && this.shader && this.shader.glows() && this.shader.fits(width, height));
  }

  takeNext() {
    const picture = this.next;
    this.next = null;
    return picture;
  }

  // `look`: drawn by the look's tables, blocksW x blocksH being the picture's size.
  draw(picture) {
    const { pixels, width, height, blocksW, blocksH, look } = picture;
    if (this.glows(picture)) {
      this.shader.setPicture(pixels, width, height);
      // One that came before it and was not drawn: its report goes with this one.
      if (this.next && this.next.report) picture.report = true;
      this.next = picture;
      this.blocks = [blocksW, blocksH];
      this.ask();
      return;
    }
    if (this.frame) {
      cancelAnimationFrame(this.frame);
      this.frame = 0;
    }
    this.glowing = false;
    this.fit(blocksW, blocksH);
    if (look && this.shader && this.shader.draw(pixels, width, height)) {
      this.screen.drawImage(this.shader.canvas, 0, 0);
    } else {
      this.drawPlain(pixels, width, height, blocksW, blocksH);
    }
    this.told(picture, false);
  }

  fit(width, height) {
    const canvas = this.screen.canvas;
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
    }
  }

  drawPlain(pixels, width, height, blocksW, blocksH) {
    if (this.source.width !== width || this.source.height !== height) {
      this.source.width = width;
      this.source.height = height;
    }
    if (!this.image || this.image.width !== width || this.image.height !== height) {
      this.image = new ImageData(width, height);
    }
    const out = new Uint32Array(this.image.data.buffer);
    for (let i = 0; i < pixels.length; ++i) out[i] = this.colours[pixels[i] & 15];
    this.source2d.putImageData(this.image, 0, 0);
    this.screen.imageSmoothingEnabled = false;
    this.screen.drawImage(this.source, 0, 0, blocksW, blocksH);
  }

  // The next animation frame draws a refresh (a test's steps call refresh() instead).
  ask() {
    if (this.stepped || this.frame) return;
    this.frame = requestAnimationFrame(() => {
      this.frame = 0;
      this.refresh();
    });
  }

  // One refresh of a glowing look: the newest picture against what still glows of the last
  // refresh; another at the next animation frame until the glow is gone.
  refresh() {
    if (!this.next && !this.glowing) return;
    if (this.next && !this.glows(this.next)) {
      this.draw(this.takeNext());
      return;
    }
    const picture = this.takeNext();
    const was = this.glowing;
    try {
      this.glowing = this.shader.render();
      this.fit(...this.blocks);
      this.screen.drawImage(this.shader.canvas, 0, 0);
      ++this.refreshes;
    } finally {
      if (picture) this.told(picture, this.glowing);
      else if (was && !this.glowing) this.told(null, false);
    }
    if (this.glowing) this.ask();
  }

  // What a test reads: the glowing look's refreshes drawn, and whether its glow still fades.
  state() {
    return { refreshes: this.refreshes, glowing: this.glowing || this.next !== null };
  }

  // A test's steps: with `on`, each refresh waits for refresh(); off, the animation frames
  // draw them again.
  step(on) {
    this.stepped = on;
    if (this.frame) {
      cancelAnimationFrame(this.frame);
      this.frame = 0;
    }
    if (!on && (this.next || this.glowing)) this.ask();
  }
};

// Where a worker has no animation frames of its own, a refresh's worth of time stands in.
if (typeof self.requestAnimationFrame !== 'function') {
  self.requestAnimationFrame = callback => setTimeout(() => callback(performance.now()), 1000 / 60);
  self.cancelAnimationFrame = clearTimeout;
}

self.LookShader = class {
  // A drawer of its own canvas, or null where WebGL 2 is missing or refused.
  static make() {
    try {
      const canvas = typeof OffscreenCanvas === 'function' ? new OffscreenCanvas(1, 1)
                                                           : document.createElement('canvas');
      const gl = canvas.getContext('webgl2', {
        alpha: false, antialias: false, depth: false, stencil: false,
        premultipliedAlpha: false, preserveDrawingBuffer: true,
      });
      return gl ? new LookShader(canvas, gl) : null;
    } catch (error) {
      return null;
    }
  }

  constructor(canvas, gl) {
    this.canvas = canvas;
    this.gl = gl;
    this.program = this.link();
    gl.useProgram(this.program);
    const at = name => gl.getUniformLocation(this.program, name);
    this.uniforms = {
      colours: at('colours'), blur: at('blur'), mono: at('mono'), phosphor: at('phosphor'),
      width: at('width'), height: at('height'), kept: at('kept'), stage: at('stage'),
    };
    // Texture unit n holds the sampler of the same place in this list; the glow's, the
    // phosphor's intensity of this refresh and the last, take unit 4 in turn.
    this.textures = ['indices', 'columns', 'columnGains', 'rows', 'glow'].map((name, unit) => {
      gl.uniform1i(at(name), unit);
      const texture = gl.createTexture();
      gl.activeTexture(gl.TEXTURE0 + unit);
      gl.bindTexture(gl.TEXTURE_2D, texture);
      for (const [key, value] of [[gl.TEXTURE_MIN_FILTER, gl.NEAREST], [gl.TEXTURE_MAG_FILTER, gl.NEAREST],
                                  [gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE], [gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE]]) {
        gl.texParameteri(gl.TEXTURE_2D, key, value);
      }
      return texture;
    });
    this.glow = [this.textures[4], gl.createTexture()];
    this.glowBuffers = [gl.createFramebuffer(), gl.createFramebuffer()];
    this.glowNow = 0;  // which of them the last refresh wrote
    gl.pixelStorei(gl.UNPACK_ALIGNMENT, 1);
    this.maxSize = gl.getParameter(gl.MAX_TEXTURE_SIZE);
    this.tables = null;
    this.kept = 0;        // the afterglow's share of the last refresh, in 1/256; 0: none
    this.fadeFrames = 0;  // refreshes of an unchanged picture until a change's glow is gone
    this.fading = 0;      // of them still to draw
    this.changed = false;  // a picture came since the last refresh
  }

  link() {
    const gl = this.gl;
    const shader = (type, text) => {
      const made = gl.createShader(type);
      gl.shaderSource(made, text);
      gl.compileShader(made);
      if (!gl.getShaderParameter(made, gl.COMPILE_STATUS)) throw new Error(gl.getShaderInfoLog(made));
      return made;
    };
    const program = gl.createProgram();
    gl.attachShader(program, shader(gl.VERTEX_SHADER, LookShader.vertex));
    gl.attachShader(program, shader(gl.FRAGMENT_SHADER, LookShader.fragment));
    gl.linkProgram(program);
    if (!gl.getProgramParameter(program, gl.LINK_STATUS)) throw new Error(gl.getProgramInfoLog(program));
    return program;
  }

  // The tables for one look and picture size (a Uint16Array, see web_presenter.cpp); false
  // where they do not fit this GPU's textures.
  setTables(data) {
    const gl = this.gl;
    const [mono, blur, pr, pg, pb, width, height, sourceW, sourceH, kept] = data;
    this.kept = 0;
    if (Math.max(width, height, sourceW, sourceH) > this.maxSize) {
      this.tables = null;
      return false;
    }
    let at = 10;
    const colours = Uint32Array.from(data.subarray(at, at += 48));
    const take = count => data.subarray(at, at += count);
    const columns = take(4 * width), columnGains = take(4 * width), rows = take(4 * height);
    const upload = (unit, w, values) => {
      gl.activeTexture(gl.TEXTURE0 + unit);
      gl.bindTexture(gl.TEXTURE_2D, this.textures[unit]);
      gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA16UI, w, 1, 0, gl.RGBA_INTEGER, gl.UNSIGNED_SHORT, values);
    };
    upload(1, width, columns);
    upload(2, width, columnGains);
    upload(3, height, rows);
    const u = this.uniforms;
    gl.uniform3uiv(u.colours, colours);
    gl.uniform1ui(u.blur, blur);
    gl.uniform1i(u.mono, mono);
    gl.uniform3ui(u.phosphor, pr, pg, pb);
    gl.uniform1i(u.width, width);
    gl.uniform1i(u.height, height);
    this.tables = { width, height, sourceW, sourceH };
    this.setGlow(mono ? kept : 0, width, height);
    return true;
  }

  // A mono look's afterglow: both glow textures dark at the picture's size, and how many
  // refreshes a change's glow lasts (it fades by `kept` / 256 a refresh, rounded down).
  setGlow(kept, width, height) {
    const gl = this.gl;
    this.kept = 0;
    this.fadeFrames = 0;
    this.fading = 0;
    if (kept === 0) return;
    const dark = new Uint8Array(width * height);
    for (let n = 0; n < 2; ++n) {
      gl.activeTexture(gl.TEXTURE4);
      gl.bindTexture(gl.TEXTURE_2D, this.glow[n]);
      for (const [key, value] of [[gl.TEXTURE_MIN_FILTER, gl.NEAREST], [gl.TEXTURE_MAG_FILTER, gl.NEAREST],
                                  [gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE], [gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE]]) {
        gl.texParameteri(gl.TEXTURE_2D, key, value);
      }
      gl.texImage2D(gl.TEXTURE_2D, 0, gl.R8, width, height, 0, gl.RED, gl.UNSIGNED_BYTE, dark);
      gl.bindFramebuffer(gl.FRAMEBUFFER, this.glowBuffers[n]);
      gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, this.glow[n], 0);
      const complete = gl.checkFramebufferStatus(gl.FRAMEBUFFER) === gl.FRAMEBUFFER_COMPLETE;
      gl.bindFramebuffer(gl.FRAMEBUFFER, null);
      if (!complete) return;  // no glow where the GPU cannot draw into it
    }
    this.kept = kept;
    for (let v = 255; v > 0; v = (v * kept) >> 8) ++this.fadeFrames;
  }

  // Whether the tables are a look whose phosphor glows on.
  glows() {
    return this.kept > 0;
  }

  // Whether the tables are for a picture of `width` x `height`.
  fits(width, height) {
    const t = this.tables;
    return Boolean(t && t.sourceW === width && t.sourceH === height);
  }

  // The colour indices (width x height) drawn from now on.
  setPicture(pixels, width, height) {
    const gl = this.gl;
    gl.activeTexture(gl.TEXTURE0);
    gl.bindTexture(gl.TEXTURE_2D, this.textures[0]);
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.R8UI, width, height, 0, gl.RED_INTEGER, gl.UNSIGNED_BYTE, pixels);
    this.changed = true;
  }

  // Draws `pixels` (colour indices, width x height) with the tables; false where they are for
  // another picture.
  draw(pixels, width, height) {
    if (!this.fits(width, height)) return false;
    this.setPicture(pixels, width, height);
    this.render();
    return true;
  }

  // Draws the picture on the canvas; for a glowing look as one refresh, with what still
  // glows of the last. Returns whether some of a change's glow may still be left, so that
  // the next refresh should draw again.
  render() {
    const gl = this.gl;
    const t = this.tables;
    const u = this.uniforms;
    if (this.canvas.width !== t.width || this.canvas.height !== t.height) {
      this.canvas.width = t.width;
      this.canvas.height = t.height;
    }
    gl.viewport(0, 0, t.width, t.height);
    if (this.kept > 0) {
      // This refresh's intensity, against the last one's glow, into the other texture; then
      // tinted onto the canvas.
      const next = 1 - this.glowNow;
      gl.bindFramebuffer(gl.FRAMEBUFFER, this.glowBuffers[next]);
      gl.activeTexture(gl.TEXTURE4);
      gl.bindTexture(gl.TEXTURE_2D, this.glow[this.glowNow]);
      gl.uniform1ui(u.kept, this.kept);
      gl.uniform1i(u.stage, 1);
      gl.drawArrays(gl.TRIANGLES, 0, 3);
      gl.bindFramebuffer(gl.FRAMEBUFFER, null);
      this.glowNow = next;
      gl.bindTexture(gl.TEXTURE_2D, this.glow[next]);
      gl.uniform1i(u.stage, 2);
    } else {
      gl.uniform1i(u.stage, 0);
    }
    gl.drawArrays(gl.TRIANGLES, 0, 3);
    if (this.changed) this.fading = this.fadeFrames;
    else if (this.fading > 0) --this.fading;
    this.changed = false;
    return this.fading > 0;
  }
};

// One triangle that covers the viewport.
LookShader.vertex = `#version 300 es
void main() {
  vec2 corner = vec2(float((gl_VertexID & 1) * 4 - 1), float((gl_VertexID & 2) * 2 - 1));
  gl_Position = vec4(corner, 0.0, 1.0);
}`;

// Each output pixel as the software scaler makes it: the row's source rows (one, or two
// blended by the row's weight), each scaled across to the column (one source column, or two
// blended) and blurred with its two neighbouring columns, then the row's and the column's
// gains, and for a mono look the intensity in the phosphor's colour. Every step in whole
// numbers, rounded where the scaler rounds. Stage 0 draws the look; for a glowing one stage 1
// draws the intensity, or what still glows of the last refresh's where that is brighter, into
// a texture, and stage 2 tints that texture onto the canvas.
LookShader.fragment = `#version 300 es
precision highp float;
precision highp int;
precision highp usampler2D;
uniform usampler2D indices;      // the picture's colour indices
uniform usampler2D columns;      // per output column: first source column, count, its weight
uniform usampler2D columnGains;  // per output column: the gain in red, green and blue
uniform usampler2D rows;         // per output row: first source row, count, its weight, gain
uniform sampler2D glow;          // the intensity the last refresh showed
uniform uvec3 colours[16];
uniform uint blur;
uniform bool mono;
uniform uvec3 phosphor;
uniform int width;
uniform int height;
uniform uint kept;
uniform int stage;
out vec4 colour;

uvec3 value(int x, int y) {
  return colours[texelFetch(indices, ivec2(x, y), 0).r & 15u];
}

uvec3 blend(uvec3 a, uvec3 b, uint weight) {
  return (a * weight + b * (256u - weight) + 128u) >> 8;
}

uvec3 across(int x, int row) {
  uvec4 cell = texelFetch(columns, ivec2(x, 0), 0);
  uvec3 a = value(int(cell.x), row);
  return cell.y < 2u ? a : blend(a, value(int(cell.x) + 1, row), cell.z);
}

uvec3 wide(int x, int row) {
  uvec3 middle = across(x, row);
  if (blur == 0u) return middle;
  uvec3 sides = across(max(x - 1, 0), row) + across(min(x + 1, width - 1), row);
  return (blur * sides + (256u - 2u * blur) * middle + 128u) >> 8;
}

uint kept_at(ivec2 at) {
  return uint(texelFetch(glow, at, 0).r * 255.0 + 0.5);
}

void main() {
  ivec2 at = ivec2(gl_FragCoord.xy);
  if (stage == 2) {
    colour = vec4(vec3((uvec3(kept_at(at)) * phosphor + 127u) / 255u) / 255.0, 1.0);
    return;
  }
  int x = at.x;
  int y = height - 1 - at.y;
  uvec4 cell = texelFetch(rows, ivec2(y, 0), 0);
  uvec3 v = wide(x, int(cell.x));
  if (cell.y >= 2u) v = blend(v, wide(x, int(cell.x) + 1), cell.z);
  uvec3 gain = min(uvec3(1023u), (texelFetch(columnGains, ivec2(x, 0), 0).rgb * cell.w + 128u) >> 8);
  uvec3 shown = min(uvec3(255u), ((v * 256u + 128u) * gain) >> 16);
  if (stage == 1) {
    colour = vec4(float(max(shown.r, (kept_at(at) * kept) >> 8)) / 255.0, 0.0, 0.0, 1.0);
    return;
  }
  if (mono) shown = (uvec3(shown.r) * phosphor + 127u) / 255u;
  colour = vec4(vec3(shown) / 255.0, 1.0);
}`;

// SPDX-License-Identifier: MIT
// Draws the program's pictures on a canvas: the colour indices through the palette, then the
// native picture repeated into whole blocks filling the canvas (the browser shrinks the
// canvas smoothly into its place as it composites the page); or a look (crt, green, amber,
// white) in WebGL 2 at the picture's size, from the tables the program works out for it.
// Used by draw_worker.js off the main thread, and by page.js where there is no worker to do
// it.
'use strict';
self.PictureDrawer = class {
  constructor(canvas) {
    this.screen = canvas.getContext('2d', { alpha: false });
    this.source = typeof OffscreenCanvas === 'function' ? new OffscreenCanvas(1, 1)
                                                        : document.createElement('canvas');
    this.source2d = this.source.getContext('2d');
    this.colours = new Uint32Array(16);
    this.image = null;
    this.shader = undefined;  // the LookShader, made with the first tables; null without WebGL
  }

  // A look's tables for one picture size (see web_presenter.cpp).
  setLook(tables) {
    if (this.shader === undefined) this.shader = LookShader.make();
    if (this.shader) this.shader.setTables(tables);
  }

  // 16 times red, green and blue.
  setPalette(rgb) {
    for (let i = 0; i < 16; ++i) {
      this.colours[i] = 0xff000000 | (rgb[3 * i + 2] << 16) | (rgb[3 * i + 1] << 8) | rgb[3 * i];
    }
  }

  // `look`: drawn by the look's tables, blocksW x blocksH being the picture's size.
  draw({ pixels, width, height, blocksW, blocksH, look }) {
    const canvas = this.screen.canvas;
    if (canvas.width !== blocksW || canvas.height !== blocksH) {
      canvas.width = blocksW;
      canvas.height = blocksH;
    }
    if (look && this.shader && this.shader.draw(pixels, width, height)) {
      this.screen.drawImage(this.shader.canvas, 0, 0);
      return;
    }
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
};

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
      width: at('width'), height: at('height'),
    };
    // Texture unit n holds the sampler of the same place in this list.
    this.textures = ['indices', 'columns', 'columnGains', 'rows'].map((name, unit) => {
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
    gl.pixelStorei(gl.UNPACK_ALIGNMENT, 1);
    this.maxSize = gl.getParameter(gl.MAX_TEXTURE_SIZE);
    this.tables = null;
    this.sourceSize = '';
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
    const [mono, blur, pr, pg, pb, width, height, sourceW, sourceH] = data;
    if (Math.max(width, height, sourceW, sourceH) > this.maxSize) {
      this.tables = null;
      return false;
    }
    let at = 9;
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
    return true;
  }

  // Draws `pixels` (colour indices, width x height) with the tables; false where they are for
  // another picture.
  draw(pixels, width, height) {
    const t = this.tables;
    if (!t || t.sourceW !== width || t.sourceH !== height) return false;
    const gl = this.gl;
    if (this.canvas.width !== t.width || this.canvas.height !== t.height) {
      this.canvas.width = t.width;
      this.canvas.height = t.height;
    }
    gl.viewport(0, 0, t.width, t.height);
    gl.activeTexture(gl.TEXTURE0);
    gl.bindTexture(gl.TEXTURE_2D, this.textures[0]);
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.R8UI, width, height, 0, gl.RED_INTEGER, gl.UNSIGNED_BYTE, pixels);
    gl.drawArrays(gl.TRIANGLES, 0, 3);
    return true;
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
// numbers, rounded where the scaler rounds.
LookShader.fragment = `#version 300 es
precision highp float;
precision highp int;
precision highp usampler2D;
uniform usampler2D indices;      // the picture's colour indices
uniform usampler2D columns;      // per output column: first source column, count, its weight
uniform usampler2D columnGains;  // per output column: the gain in red, green and blue
uniform usampler2D rows;         // per output row: first source row, count, its weight, gain
uniform uvec3 colours[16];
uniform uint blur;
uniform bool mono;
uniform uvec3 phosphor;
uniform int width;
uniform int height;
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

void main() {
  int x = int(gl_FragCoord.x);
  int y = height - 1 - int(gl_FragCoord.y);
  uvec4 cell = texelFetch(rows, ivec2(y, 0), 0);
  uvec3 v = wide(x, int(cell.x));
  if (cell.y >= 2u) v = blend(v, wide(x, int(cell.x) + 1), cell.z);
  uvec3 gain = min(uvec3(1023u), (texelFetch(columnGains, ivec2(x, 0), 0).rgb * cell.w + 128u) >> 8);
  uvec3 shown = min(uvec3(255u), ((v * 256u + 128u) * gain) >> 16);
  if (mono) shown = (uvec3(shown.r) * phosphor + 127u) / 255u;
  colour = vec4(vec3(shown) / 255.0, 1.0);
}`;

// SPDX-License-Identifier: MIT
// Draws the program's pictures on a canvas: the colour indices through the palette, then the
// native picture repeated into whole blocks filling the canvas (the browser shrinks the
// canvas smoothly into its place as it composites the page). Used by draw_worker.js off the
// main thread, and by page.js where there is no worker to do it.
'use strict';
self.PictureDrawer = class {
  constructor(canvas) {
    this.screen = canvas.getContext('2d', { alpha: false });
    this.source = typeof OffscreenCanvas === 'function' ? new OffscreenCanvas(1, 1)
                                                        : document.createElement('canvas');
    this.source2d = this.source.getContext('2d');
    this.colours = new Uint32Array(16);
    this.image = null;
  }

  // 16 times red, green and blue.
  setPalette(rgb) {
    for (let i = 0; i < 16; ++i) {
      this.colours[i] = 0xff000000 | (rgb[3 * i + 2] << 16) | (rgb[3 * i + 1] << 8) | rgb[3 * i];
    }
  }

  draw({ pixels, width, height, blocksW, blocksH }) {
    const canvas = this.screen.canvas;
    if (canvas.width !== blocksW || canvas.height !== blocksH) {
      canvas.width = blocksW;
      canvas.height = blocksH;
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

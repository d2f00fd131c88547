// Draws the page's pictures off the main thread, on the canvas page.js hands over: the
// colour indices through the palette, then the native picture repeated into whole blocks on
// the canvas (the browser shrinks the canvas smoothly into its place as it composites).
'use strict';
let screen2d = null;
const source = new OffscreenCanvas(1, 1);
const source2d = source.getContext('2d');
const colours = new Uint32Array(16);
let image = null;

function setPalette(rgb) {
  for (let i = 0; i < 16; ++i) {
    colours[i] = 0xff000000 | (rgb[3 * i + 2] << 16) | (rgb[3 * i + 1] << 8) | rgb[3 * i];
  }
}

self.onmessage = ({ data }) => {
  if (data.palette) setPalette(data.palette);
  if (data.canvas) screen2d = data.canvas.getContext('2d', { alpha: false });
  if (!data.pixels) return;
  const { pixels, width, height, blocksW, blocksH } = data;
  const canvas = screen2d.canvas;
  if (canvas.width !== blocksW || canvas.height !== blocksH) {
    canvas.width = blocksW;
    canvas.height = blocksH;
  }
  if (source.width !== width || source.height !== height) {
    source.width = width;
    source.height = height;
  }
  if (!image || image.width !== width || image.height !== height) {
    image = new ImageData(width, height);
  }
  const out = new Uint32Array(image.data.buffer);
  for (let i = 0; i < pixels.length; ++i) out[i] = colours[pixels[i] & 15];
  source2d.putImageData(image, 0, 0);
  screen2d.imageSmoothingEnabled = false;
  screen2d.drawImage(source, 0, 0, blocksW, blocksH);
  // When the picture asked for it was drawn, on the clock both threads share.
  if (data.report) self.postMessage({ drawnAt: performance.timeOrigin + performance.now() });
};
self.postMessage('ready');

// SPDX-License-Identifier: MIT
// Draws the page's pictures off the main thread, on the canvas page.js hands over.
'use strict';
importScripts('picture_drawer.js');
let drawer = null;
let palette = null;

self.onmessage = ({ data }) => {
  if (data.canvas) drawer = new PictureDrawer(data.canvas);
  if (data.palette) palette = data.palette;
  if (palette && drawer) drawer.setPalette(palette);
  if (!data.pixels) return;
  drawer.draw(data);
  // When the picture asked for it was drawn, on the clock both threads share.
  if (data.report) self.postMessage({ drawnAt: performance.timeOrigin + performance.now() });
};
self.postMessage('ready');

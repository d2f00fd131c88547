// SPDX-License-Identifier: MIT
// Draws the page's pictures off the main thread, on the canvas page.js hands over once the
// worker has loaded the drawer (the address page.js gives, the build's version of it).
'use strict';
let drawer = null;
let palette = null;
let lookTables = null;  // the look's, for the picture's size

// Under a host's Trusted Types the drawer's address goes through a policy of the worker's
// own, which lets through that one file only.
function loadDrawer(url) {
  let policy = null;
  try {
    policy = self.trustedTypes?.createPolicy('kelmori', {
      createScriptURL(given) {
        const path = address => new URL(address, location.href).pathname;
        if (path(given) === path('picture_drawer.js')) return given;
        throw new TypeError(`not the drawer: ${given}`);
      },
    });
  } catch (error) {
    // No policy of that name here: a plain address, which only such a host refuses.
  }
  importScripts(policy ? policy.createScriptURL(url) : url);
  self.postMessage('ready');
}

self.onmessage = ({ data }) => {
  if (data.drawer) {
    loadDrawer(data.drawer);
    return;
  }
  if (data.canvas) drawer = new PictureDrawer(data.canvas, tell);
  if (data.palette) palette = data.palette;
  if (data.lookTables) lookTables = data.lookTables;
  if (palette && drawer) drawer.setPalette(palette);
  if (lookTables && drawer && (data.lookTables || data.canvas)) drawer.setLook(lookTables);
  // A test's steps through a glowing look's refreshes (see PictureDrawer.step), and what it
  // reads of them.
  if (data.step !== undefined) drawer.step(data.step);
  if (data.refresh) drawer.refresh();
  if (data.step !== undefined || data.refresh || data.ask) self.postMessage({ state: drawer.state() });
  if (!data.pixels) return;
  try {
    drawer.draw(data);
  } catch (error) {
    // The page hands the next picture once this one is drawn: the answer goes all the same.
    tell(data, false);
    throw error;
  }
};

// A picture drawn (with the moment, on the clock both threads share, where it asked for it),
// or a look's glow gone.
function tell(picture, glowing) {
  self.postMessage({
    drawn: picture ? picture.number : 0,
    drawnAt: picture && picture.report ? performance.timeOrigin + performance.now() : 0,
    glowing,
  });
}

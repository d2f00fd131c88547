// SPDX-License-Identifier: MIT
// The page's controls, as a video player has them: a bar that stands beside or below the 4:3
// picture where the viewport leaves room for it, and otherwise lies over the picture's bottom
// edge, shown on pointer movement, a tap or keyboard focus and faded about 2 s after the last
// of them, so that it never covers the picture while nobody uses it. It also holds the sign
// of a paused demo. page.js makes it and tells it where the picture is and what the demo does.
'use strict';
self.KelmoriControls = class {
  // `bar`: the controls' element; `pausedSign`: the sign over the picture while paused;
  // `home`: where the keyboard goes when it leaves the controls for the demo (the picture),
  // so that the next Tab comes back to the first of them.
  constructor(bar, pausedSign, home) {
    this.bar = bar;
    this.pausedSign = pausedSign;
    this.home = home;
    this.phase = 'loading';
    this.paused = false;
    this.picture = null;  // { x, y, w, h } in CSS pixels, once the program placed one
    // How much of the picture's height, from its foot, what shows over it covers (0 to 1):
    // the program draws its position line above that.
    this.covered = 0;
    this.coverPx = 0;  // what lies over the picture's foot while it shows, in CSS pixels
    this.pictureH = 0;
    this.pokedUntil = 0;
    this.timer = 0;

    const poke = () => this.poke();
    document.addEventListener('pointermove', poke, { passive: true });
    document.addEventListener('pointerdown', poke, { passive: true });
    document.addEventListener('touchstart', poke, { passive: true });
    bar.addEventListener('focusin', () => this.update());
    bar.addEventListener('focusout', () => this.update());
    bar.addEventListener('pointerleave', () => this.update());
    window.addEventListener('resize', () => this.layout());
    this.layout();
  }

  // 'loading', 'ready' (the start screen), 'running', 'ended' or 'failed'.
  setPhase(phase) {
    this.phase = phase;
    this.bar.hidden = phase === 'failed';
    if (phase === 'ready' || phase === 'loading') this.picture = null;
    this.layout();
  }

  setPaused(paused) {
    this.paused = paused;
    this.pausedSign.hidden = !paused;
    this.update();
  }

  // The look the picture is shown in ("sharp", "crt", ...): the look button's name says it.
  setLook(name) {
    const button = this.bar.querySelector('#look');
    button.dataset.look = name;
    button.querySelector('#look-name').textContent = `Look: ${name}`;
    button.title = `Look: ${name} (C: the next)`;
  }

  // The speed the demo plays at ("0.5"): the speed button shows and names it.
  setSpeed(speed) {
    const button = this.bar.querySelector('#speed');
    const name = `Speed: ×${speed}`;
    button.dataset.speed = speed;
    button.textContent = `×${speed}`;
    button.setAttribute('aria-label', name);
    button.title = `${name} (the next faster, after ×4 ×0.25; [ ]: slower, faster; Backspace: ×1)`;
  }

  // Where the program put the picture, in CSS pixels.
  placePicture(rect) {
    this.picture = rect;
    this.layout();
  }

  // Someone moved the pointer, tapped, or pressed Tab: the bar shows for a while.
  poke() {
    this.pokedUntil = performance.now() + KelmoriControls.showMs;
    clearTimeout(this.timer);
    this.timer = setTimeout(() => this.update(), KelmoriControls.showMs + 20);
    this.update();
  }

  // A key went to the demo: the keyboard has left the controls, which may fade.
  demoKey() {
    if (this.bar.contains(document.activeElement)) this.home.focus({ preventScroll: true });
    this.update();
  }

  // The last control the keyboard can reach, where Shift+Tab from the picture goes.
  lastControl() {
    const reachable = [...this.bar.querySelectorAll('button, [tabindex="0"]')]
                          .filter(e => e.getClientRects().length > 0);
    return reachable[reachable.length - 1] || null;
  }

  // The picture's place: the program's, or before it has one the 4:3 rectangle it will fill.
  pictureRect(viewW, viewH) {
    if (this.picture) return this.picture;
    const w = Math.min(viewW, (viewH * 4) / 3);
    const h = (w * 3) / 4;
    return { x: (viewW - w) / 2, y: (viewH - h) / 2, w, h };
  }

  // Below the picture where there is room for the bar, else beside it where there is room for
  // a column, else over its bottom edge.
  layout() {
    const viewW = document.documentElement.clientWidth;
    const viewH = document.documentElement.clientHeight;
    const picture = this.pictureRect(viewW, viewH);
    const size = KelmoriControls.barPx;
    const style = this.bar.style;
    let mode;
    if (viewH - (picture.y + picture.h) >= size) {
      mode = 'below';
      Object.assign(style, { left: `${picture.x}px`, top: `${picture.y + picture.h}px`,
                             width: `${picture.w}px`, height: `${size}px` });
    } else if (viewW - (picture.x + picture.w) >= size) {
      mode = 'beside';
      Object.assign(style, { left: `${picture.x + picture.w}px`, top: `${picture.y}px`,
                             width: `${size}px`, height: `${picture.h}px` });
    } else {
      mode = 'over';
      Object.assign(style, { left: `${picture.x}px`, top: `${picture.y + picture.h - size}px`,
                             width: `${picture.w}px`, height: `${size}px` });
    }
    this.bar.dataset.mode = mode;
    // Over the picture, and beside it where the timeline's bar lies over its foot.
    this.coverPx = mode === 'below' ? 0 : size;
    this.pictureH = picture.h;
    if (this.placeTimeline) this.placeTimeline(mode, picture, size);
    Object.assign(this.pausedSign.style, { left: `${picture.x}px`, top: `${picture.y}px` });
    // Where the start and end screens stand: clear of the bar, before it, beside it, above it.
    const root = document.documentElement;
    const clear = { top: 0, right: 0, bottom: 0, left: 0 };
    if (mode === 'beside') clear.right = viewW - (picture.x + picture.w);
    else clear.bottom = viewH - (mode === 'below' ? picture.y + picture.h : picture.y + picture.h - size);
    for (const side in clear) root.style.setProperty(`--clear-${side}`, `${Math.max(0, clear[side])}px`);
    root.dataset.placed = '';
    this.update();
  }

  // Whether the bar shows: always beside or below the picture and around the start and end
  // screens; over a playing demo while paused, while the keyboard is on it, while the pointer
  // rests on it, and for a while after the last pointer movement or tap.
  shouldShow() {
    return this.bar.dataset.mode !== 'over' || this.showsOver();
  }

  // Whether what lies over a playing picture shows: the bar in 'over', the timeline's bar in
  // 'beside' (a column has no room for it, so it lies over the picture's bottom edge).
  showsOver() {
    if (this.phase !== 'running' || this.paused) return true;
    const focused = document.activeElement;
    if (this.bar.contains(focused) && focused.matches(':focus-visible')) return true;
    return this.bar.matches(':hover') || performance.now() < this.pokedUntil;
  }

  update() {
    const over = this.showsOver();
    this.bar.dataset.shown = String(this.shouldShow());
    this.bar.dataset.overShown = String(over);
    const shown = over && !this.bar.hidden && this.pictureH > 0;
    this.covered = shown ? Math.min(this.coverPx / this.pictureH, 1) : 0;
  }
};
// How long the bar stays over the picture after the last pointer movement or tap.
KelmoriControls.showMs = 2000;
// The bar's height below or over the picture, and its width beside it, in CSS pixels.
KelmoriControls.barPx = 52;

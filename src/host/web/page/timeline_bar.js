// SPDX-License-Identifier: MIT
// The page's timeline bar, in the controls: where the demo stands, the run's length and a mark
// where each part begins, its name on hover. A click goes to the moment under the pointer; a
// drag (mouse, pen or finger) holds the demo paused and the picture follows it, and the release
// plays on from there (or leaves it paused, if it was when the drag began). With the keyboard it
// is a slider: Left and Right 5 s, Page Up and Page Down a part, Home and End. page.js makes it
// and gives it the program's calls; the program coalesces seeks, so every move may ask for one.
'use strict';
self.KelmoriTimelineBar = class {
  // `slot`: where it goes in the controls; `program`: { ready(), seekTo(seconds, arrival),
  // position() (-1 while no run plays), ended(), paused(), length(), partStart(part) }; `poke()`: someone used the bar, which keeps the
  // controls on view.
  constructor(slot, program, poke) {
    this.program = program;
    this.poke = poke;
    this.length = 0;
    this.starts = [];
    this.slot = slot;
    this.drag = null;  // { pointer, resumePaused, moment }
    this.shownText = '';
    this.shownStep = -1;

    const make = (tag, className, parent) => {
      const element = document.createElement(tag);
      element.className = className;
      parent.append(element);
      return element;
    };
    this.now = make('span', 'bar-time', slot);
    const slider = make('div', 'bar-slider', slot);
    this.slider = slider;
    slider.id = 'timeline';
    slider.tabIndex = 0;
    slider.setAttribute('role', 'slider');
    slider.setAttribute('aria-label', 'Position');
    slider.setAttribute('aria-valuemin', '0');
    slider.setAttribute('aria-orientation', 'horizontal');
    this.track = make('div', 'bar-track', slider);
    this.fill = make('div', 'bar-fill', this.track);
    this.marks = make('div', 'bar-marks', this.track);
    this.thumb = make('div', 'bar-thumb', this.track);
    this.hoverName = make('span', 'bar-hover', slider);
    this.hoverName.hidden = true;
    this.total = make('span', 'bar-time', slot);
    // Until the program is ready the bar keeps the room its times will take, unseen, so that
    // nothing in it moves when they come.
    this.now.textContent = this.total.textContent = KelmoriTimelineBar.clock(0);
    slot.classList.add('waiting');

    slider.addEventListener('pointerdown', event => this.press(event));
    slider.addEventListener('pointermove', event => this.move(event));
    slider.addEventListener('pointerup', event => this.release(event));
    slider.addEventListener('pointercancel', event => this.release(event));
    slider.addEventListener('pointerleave', () => { if (!this.drag) this.hoverName.hidden = true; });
    slider.addEventListener('keydown', event => this.key(event));
    const frame = () => {
      this.show();
      requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
  }

  // The controls' `mode` ('below', 'beside' or 'over') and the picture's place in CSS pixels:
  // beside the picture the bar lies over its bottom edge, `size` high.
  place(mode, picture, size) {
    const style = this.slot.style;
    if (mode === 'beside') {
      Object.assign(style, { position: 'fixed', left: `${picture.x}px`,
                             top: `${picture.y + picture.h - size}px`, width: `${picture.w}px`,
                             height: `${size}px` });
    } else {
      for (const name of ['position', 'left', 'top', 'width', 'height']) style[name] = '';
    }
  }

  // The program is ready: the run's length and where its parts begin.
  ready() {
    this.length = this.program.length();
    if (this.length <= 0) return;
    this.starts = KelmoriTimelineBar.parts.map((name, part) => this.program.partStart(part));
    this.slider.setAttribute('aria-valuemax', String(Math.floor(this.length)));
    // The length to the nearest second, as the position line has it.
    this.total.textContent = KelmoriTimelineBar.clock(Math.round(this.length));
    this.slot.classList.remove('waiting');
    this.marks.replaceChildren();
    this.starts.forEach((at, part) => {
      if (at >= this.length) return;  // a part the run does not reach
      const mark = document.createElement('span');
      mark.className = 'bar-mark';
      mark.style.left = `${(at / this.length) * 100}%`;
      mark.title = KelmoriTimelineBar.parts[part];
      mark.dataset.part = KelmoriTimelineBar.parts[part];
      this.marks.append(mark);
    });
    this.show();
  }

  // The A-B loop's marks at `a` and `b` seconds, as they are set (negative: none).
  loopMarks(a, b) {
    for (const old of this.marks.querySelectorAll('.bar-loop')) old.remove();
    for (const [at, name] of [[a, 'loop A'], [b, 'loop B']]) {
      if (at < 0 || !(this.length > 0)) continue;
      const mark = document.createElement('span');
      mark.className = 'bar-loop';
      mark.style.left = `${(at / this.length) * 100}%`;
      mark.title = name;
      this.marks.append(mark);
    }
  }

  // The part at `seconds`.
  partAt(seconds) {
    let part = 0;
    this.starts.forEach((at, index) => { if (at <= seconds && at < this.length) part = index; });
    return KelmoriTimelineBar.parts[part];
  }

  // The moment under the pointer, in seconds: within the run, short of its end.
  momentAt(event) {
    const box = this.track.getBoundingClientRect();
    const along = box.width > 0 ? Math.min(Math.max((event.clientX - box.left) / box.width, 0), 1) : 0;
    return along * this.length;
  }

  // Whether the demo plays a run the bar can move.
  usable() { return this.length > 0 && this.program.position() >= 0; }

  press(event) {
    if (event.button !== 0 || !this.usable() || this.drag) return;
    event.preventDefault();
    this.slider.setPointerCapture(event.pointerId);
    this.drag = { pointer: event.pointerId, resumePaused: this.program.paused(), moment: -1 };
    this.dragTo(this.momentAt(event), KelmoriTimelineBar.hold);
  }

  move(event) {
    this.poke();
    const moment = this.momentAt(event);
    this.hoverName.hidden = false;
    this.hoverName.textContent = `${KelmoriTimelineBar.clock(moment)} ${this.partAt(moment)}`;
    this.hoverName.style.left = `${event.clientX - this.slider.getBoundingClientRect().left}px`;
    if (this.drag && event.pointerId === this.drag.pointer) {
      this.dragTo(moment, KelmoriTimelineBar.hold);
    }
  }

  release(event) {
    if (!this.drag || event.pointerId !== this.drag.pointer) return;
    const arrival = this.drag.resumePaused ? KelmoriTimelineBar.hold : KelmoriTimelineBar.play;
    // A cancelled touch (the browser took it) ends where the drag last was.
    const moment = event.type === 'pointercancel' ? this.drag.moment : this.momentAt(event);
    this.drag.moment = -1;  // the release's arrival differs from the drag's: always asked
    this.dragTo(moment, arrival);
    this.drag = null;
    this.hoverName.hidden = true;
    this.poke();
  }

  dragTo(moment, arrival) {
    if (moment === this.drag.moment) return;
    this.drag.moment = moment;
    this.program.seekTo(moment, arrival);
    this.show();
  }

  // The slider's keys: they move it and go no further (not to the demo's own seek keys).
  key(event) {
    if (event.ctrlKey || event.altKey || event.metaKey || !this.usable()) return;
    const now = this.program.position();
    const before = this.starts.filter(at => at < now - 0.5);
    const after = this.starts.filter(at => at > now && at < this.length);
    const targets = {
      ArrowLeft: now - 5, ArrowDown: now - 5, ArrowRight: now + 5, ArrowUp: now + 5,
      Home: 0, End: this.length,
      PageUp: before.length ? before[before.length - 1] : 0,
      PageDown: after.length ? after[0] : this.length,
    };
    if (!(event.key in targets)) return;
    event.preventDefault();
    event.stopPropagation();
    this.poke();
    // Paused it stays paused at the new moment, as the bar's own drag holds it.
    const arrival = this.program.paused() ? KelmoriTimelineBar.hold : KelmoriTimelineBar.keep;
    this.program.seekTo(Math.min(Math.max(targets[event.key], 0), this.length), arrival);
    this.show();
  }

  // Whether `event`, a key down, is the slider's own.
  ownsKey(event) {
    return document.activeElement === this.slider &&
           ['ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown', 'Home', 'End', 'PageUp',
            'PageDown'].includes(event.key) && !event.ctrlKey && !event.altKey && !event.metaKey;
  }

  // Where the demo stands, on the bar and for a screen reader: the text only as it changes.
  show() {
    if (this.length <= 0 && this.program.ready()) this.ready();
    if (this.length <= 0) return;
    const position = this.program.position();
    // After the end it stands at the end, before a start at the start.
    const seconds = position >= 0 ? Math.min(position, this.length)
                                  : (this.program.ended() ? this.length : 0);
    // Written only when it moves by a pixel, about ten times a second while the demo plays:
    // each write costs the controls a new layout and paint.
    const step = Math.round((seconds / this.length) * this.track.clientWidth);
    if (step !== this.shownStep) {
      this.shownStep = step;
      const percent = `${(seconds / this.length) * 100}%`;
      this.fill.style.width = percent;
      this.thumb.style.left = percent;
    }
    const text = `${KelmoriTimelineBar.clock(seconds)}, ${this.partAt(seconds)}`;
    if (text === this.shownText) return;
    this.shownText = text;
    this.now.textContent = KelmoriTimelineBar.clock(seconds);
    this.slider.setAttribute('aria-valuenow', String(Math.floor(seconds)));
    this.slider.setAttribute('aria-valuetext', text);
  }

  // "0:47"
  static clock(seconds) {
    const whole = Math.max(0, Math.floor(seconds));
    return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, '0')}`;
  }
};
KelmoriTimelineBar.parts = ['title', 'blob', 'star', 'cube', 'closing screen'];
// How a seek arrives: paused if the demo was (a key), paused (a drag), playing (a release).
KelmoriTimelineBar.keep = 0;
KelmoriTimelineBar.hold = 1;
KelmoriTimelineBar.play = 2;

// SPDX-License-Identifier: MIT
// The page in a frame on another site's page: the messages between it and the window that
// holds the frame. The parent sends {kelmori: 'play'}, {kelmori: 'pause'}, {kelmori: 'seek', t}
// (seconds of the demo's time), {kelmori: 'mute'} and {kelmori: 'unmute'}; the page tells it
// {kelmori: 'ready'}, {kelmori: 'play', t}, {kelmori: 'pause', t}, {kelmori: 'part', t, part},
// {kelmori: 'time', t} (at most four a second) and {kelmori: 'ended'}. Only the parent's own
// messages count (the message's source, whatever its origin: any site may embed the page),
// and anything that is not one of these commands is ignored, silently.
'use strict';
self.KelmoriParent = class {
  // `commands`: what each command does, { play(), pause(), seek(t), mute(), unmute() }.
  constructor(commands) {
    this.parent = window.parent !== window ? window.parent : null;
    this.lastTime = -Infinity;
    if (!this.parent) return;
    window.addEventListener('message', event => {
      if (event.source !== this.parent) return;
      const command = KelmoriParent.command(event.data);
      if (command) commands[command.name](command.t);
    });
  }

  // The command a message's data gives, or null.
  static command(data) {
    if (data === null || typeof data !== 'object') return null;
    const name = data.kelmori;
    if (name === 'play' || name === 'pause' || name === 'mute' || name === 'unmute') return { name };
    if (name === 'seek' && typeof data.t === 'number' && Number.isFinite(data.t) && data.t >= 0) {
      return { name, t: data.t };
    }
    return null;
  }

  get framed() { return this.parent !== null; }

  // The events carry nothing private (what plays and where), so any parent may have them.
  tell(name, fields = {}) {
    if (this.parent) this.parent.postMessage({ kelmori: name, ...fields }, '*');
  }

  // Where the demo stands, while it plays: no more often than every quarter of a second.
  time(t) {
    const now = performance.now();
    if (now - this.lastTime < KelmoriParent.timeMs) return;
    this.lastTime = now;
    this.tell('time', { t });
  }
};
KelmoriParent.timeMs = 250;

// SPDX-License-Identifier: MIT
// The tone on the audio thread: plays the stream of samples the program hands over, each at
// its frame of the context's clock, so a busy main thread cannot starve it. The program hands
// over the samples due and, after them, those the queued tune makes next, well ahead; a piece
// replaces what was held from its first sample on. Where the samples run out (the main thread
// stalled for longer than it looked ahead) the stream holds: silence, and the next sample
// plays when it comes, never a jump within a note. The new origin is posted back once the
// stream goes on.
'use strict';

class KelmoriTone extends AudioWorkletProcessor {
  constructor() {
    super();
    // Stream sample k plays at frame origin + k; samples held from `first` up to `end`.
    this.ring = new Float32Array(1 << 17);
    this.mask = this.ring.length - 1;
    this.origin = 0;
    this.first = 0;
    this.end = 0;
    this.holding = false;
    this.held = 0;  // frames the stream waited for its next sample
    this.stream = 0;
    this.port.onmessage = ({ data }) => this.take(data);
  }

  take({ restart, stream, origin, first, samples, count }) {
    if (restart) {
      this.stream = stream;
      this.origin = origin;
      this.first = first;
      this.end = first;
      this.holding = false;
      this.held = 0;
    }
    // The stream comes in order; a piece past its end would leave a hole.
    if (stream !== this.stream || first > this.end) return;
    // Nothing before what plays now, nor beyond what the ring holds from there.
    const next = Math.max(this.first, currentFrame - this.origin);
    const to = Math.min(first + count, next + this.ring.length);
    const { ring, mask } = this;
    for (let k = Math.max(first, next); k < to; ++k) {
      ring[k & mask] = samples ? samples[k - first] / 32768 : 0;
    }
    this.end = to;
  }

  process(inputs, outputs) {
    const out = outputs[0][0];
    const { ring, mask } = this;
    for (let i = 0; i < out.length; ++i) {
      const k = currentFrame + i - this.origin;
      if (k < this.first) {
        out[i] = 0;  // the stream has not begun
      } else if (k < this.end) {
        if (this.holding) {
          this.holding = false;
          this.port.postMessage({ stream: this.stream, origin: this.origin, held: this.held });
        }
        out[i] = ring[k & mask];
      } else {
        // Run out: the stream waits, its next sample a frame later.
        out[i] = 0;
        this.origin += 1;
        this.held += 1;
        this.holding = true;
      }
    }
    for (let channel = 1; channel < outputs[0].length; ++channel) outputs[0][channel].set(out);
    return true;
  }
}

registerProcessor('kelmori-tone', KelmoriTone);

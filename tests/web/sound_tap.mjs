// SPDX-License-Identifier: MIT
// What the page's sound tests hear and do to the page: the sound as it reaches the
// destination, recorded on the audio thread by a worklet of the tests' own (a ScriptProcessor
// would run on the main thread and bend what it records when that thread is late); a long
// task on the page's main thread; every core of the machine kept busy; and the tune's check.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { availableParallelism } from 'node:os';
import { countsPerMusicTick, soundRuns, timerHz, tuneNotes } from './tune.mjs';

// Before the page loads: whatever the page connects to its context's destination is
// connected to the tap as well, which posts what it hears, a batch of frames at a time. It
// keeps them while window.kelmoriTap.keeping.
export async function installSoundTap(page) {
  await page.evaluateOnNewDocument(() => {
    const source = `
      class KelmoriTestTap extends AudioWorkletProcessor {
        constructor() {
          super();
          this.batch = new Float32Array(4096);
          this.at = 0;
        }
        process(inputs, outputs) {
          const heard = inputs[0][0];
          if (heard) this.batch.set(heard, this.at);
          else this.batch.fill(0, this.at, this.at + 128);
          this.at += 128;
          if (this.at === this.batch.length) {
            this.port.postMessage({ samples: this.batch }, [this.batch.buffer]);
            this.batch = new Float32Array(4096);
            this.at = 0;
          }
          outputs[0][0].fill(0);
          return true;
        }
      }
      registerProcessor('kelmori-test-tap', KelmoriTestTap);`;
    const url = URL.createObjectURL(new Blob([source], { type: 'text/javascript' }));
    const Tap = AudioWorkletNode;  // a test may take the page's away
    const tap = { keeping: false, batches: [], rate: 0 };
    window.kelmoriTap = tap;
    const taps = new Map();
    const connect = AudioNode.prototype.connect;
    AudioNode.prototype.connect = function (target, ...rest) {
      const result = connect.call(this, target, ...rest);
      if (target instanceof AudioDestinationNode) {
        const context = this.context;
        if (!taps.has(context)) {
          taps.set(context, context.audioWorklet.addModule(url).then(() => {
            const node = new Tap(context, 'kelmori-test-tap', {
              numberOfInputs: 1, numberOfOutputs: 1, outputChannelCount: [1],
              channelCount: 1, channelCountMode: 'explicit',
            });
            node.port.onmessage = ({ data }) => { if (tap.keeping) tap.batches.push(data); };
            connect.call(node, context.destination);
            tap.rate = context.sampleRate;
            return node;
          }));
        }
        taps.get(context).then(node => connect.call(this, node));
      }
      return result;
    };
  });
}

export const keepTapping = (page, on) => page.evaluate(on => { kelmoriTap.keeping = on; }, on);

// What the tap kept: { rate, samples } (16-bit), its batches in the order heard (a port
// delivers its messages in order).
export async function tapped(page) {
  const { rate, data } = await page.evaluate(() => {
    const { batches, rate } = kelmoriTap;
    const all = new Int16Array(batches.reduce((n, b) => n + b.samples.length, 0));
    let at = 0;
    for (const { samples } of batches) {
      for (let i = 0; i < samples.length; ++i) {
        all[at++] = Math.max(-32768, Math.min(32767, Math.round(samples[i] * 32768)));
      }
    }
    const bytes = new Uint8Array(all.buffer);
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) {
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return { rate, data: btoa(text) };
  });
  const bytes = Buffer.from(data, 'base64');
  return { rate, samples: new Int16Array(bytes.buffer, bytes.byteOffset, bytes.length / 2) };
}

// A long task of `ms` milliseconds on the page's main thread, at the first animation frame
// at or after `at` seconds of the demo's clock.
export function stall(page, ms, at = 0) {
  return page.evaluate((ms, at) => new Promise(resolve => {
    const look = () => {
      if (kelmoriTest.status().elapsed < at) {
        requestAnimationFrame(look);
        return;
      }
      const end = performance.now() + ms;
      while (performance.now() < end) { /* busy */ }
      resolve();
    };
    look();
  }), ms, at);
}

// Runs `body` while a busy loop in a process of its own runs for each core of the machine.
export async function withEveryCoreBusy(body) {
  const loops = Array.from({ length: availableParallelism() }, () =>
    spawn(process.execPath, ['-e', 'for (;;) {}'], { stdio: 'ignore' }));
  try {
    return await body();
  } finally {
    await Promise.all(loops.map(loop => new Promise(resolve => {
      if (loop.exitCode !== null || loop.signalCode !== null) resolve();
      else {
        loop.once('exit', resolve);
        loop.kill('SIGKILL');
      }
    })));
  }
}

// The tune heard whole in `samples`: its 52 notes, every period inside each within 20 % of
// the note's own, each note starting where the one before it ended (no gap, no note cut).
export function assertWholeTune({ rate, samples }, what) {
  const runs = soundRuns(samples, 1000, rate / 500);
  const notes = tuneNotes();
  assert.equal(runs.length, notes.length,
               `${what}: ${runs.length} stretches of sound, not the tune's ${notes.length} notes`);
  const tick = countsPerMusicTick / timerHz;
  let at = runs[0].first;
  notes.forEach((note, i) => {
    const run = runs[i];
    assert.ok(Math.abs(run.first - at) < rate * 0.003,
              `${what}: note ${i + 1} starts ${((run.first - at) / rate * 1000).toFixed(1)} ms off`);
    at += (note.sounding + note.silent) * tick * rate;
    const period = rate / note.hz;
    let last = -1;
    for (let k = run.first + 40; k < run.last - 40; ++k) {
      if (!(samples[k - 1] < 0 && samples[k] >= 0)) continue;
      if (last >= 0) {
        assert.ok(Math.abs(k - last - period) <= period * 0.2,
                  `${what}: note ${i + 1}, a period of ${k - last} samples, not ${period.toFixed(1)}`);
      }
      last = k;
    }
    assert.ok(last >= 0, `${what}: note ${i + 1} has no wave`);
  });
}

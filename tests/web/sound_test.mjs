// SPDX-License-Identifier: MIT
// The page's tune as it reaches the speakers, recorded on the audio thread at the destination
// (tests/web/sound_tap.mjs): whole through long tasks on the page's main thread, a hidden tab,
// every core of the machine busy, and where the browser has no AudioWorklet.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { animationFrames, openPage, shareBrowserAndSite } from './browser.mjs';
import { hung, ready, setHidden, status } from './page_hooks.mjs';
import {
  assertWholeTune, installSoundTap, keepTapping, stall, tapped, withEveryCoreBusy,
} from './sound_tap.mjs';

let browser;
let server;
shareBrowserAndSite((launched, served) => {
  browser = launched;
  server = served;
});

// The tune starts at about 57 s of the demo's clock and lasts 9.7 s.
const tuneFrom = 57;
const tuneTo = 66.8;

// From ?t=55 to the end: `during(page)` runs while the tune plays; the tap hears it all.
async function playTheTune(t, { during = async () => {}, setup = async () => {}, path = 'worklet' } = {}) {
  if (!browser.sound) {
    t.skip('no sound server for Firefox: the tune is not played');
    return null;
  }
  const { page, problems, close } = await openPage(browser.browser);
  try {
    await installSoundTap(page);
    await setup(page);
    await ready(page, `${server.url}?t=55`);
    await keepTapping(page, true);
    await page.mouse.click(400, 300);
    await page.waitForFunction(() => kelmoriTest.status().audioState === 'running' &&
                                     kelmoriTest.status().soundPath !== 'loading', hung);
    assert.equal((await status(page)).soundPath, path);
    await page.waitForFunction(s => kelmoriTest.status().elapsed > s, hung, tuneFrom);
    await during(page);
    await page.waitForFunction(s => kelmoriTest.status().state === 2 ||
                                    kelmoriTest.status().elapsed > s, hung, tuneTo + 1);
    await keepTapping(page, false);
    const heard = await tapped(page);
    assert.deepEqual(problems, []);
    return { page, heard };
  } finally {
    await close();
  }
}

// Waits until the demo's clock has passed `seconds`.
const past = (page, seconds) =>
  page.waitForFunction(s => kelmoriTest.status().elapsed > s, hung, seconds);

test('long tasks of 100 and 250 ms on the main thread change nothing that is heard', async t => {
  const played = await playTheTune(t, {
    setup: page => page.evaluateOnNewDocument(() => { window.kelmoriTestCapture = true; }),
    during: async page => {
      // One falls where the music queue is shortest: the first phrase's play returns with its
      // last note, 307 ms of it, still queued (4.56 s after its first note), and the second
      // phrase is queued only after the task.
      await page.waitForFunction(() => kelmoriTest.status().firstSoundAt >= 0, hung);
      const tune = (await status(page)).firstSoundAt;
      for (const [at, ms] of [[57.5, 100], [59, 250], [60.5, 100], [tune + 4.5, 250], [64, 250]]) {
        await stall(page, ms, at);
      }
    },
  });
  if (played) assertWholeTune(played.heard, 'with long tasks');
});

test('a main thread stalled for 1.5 s holds the tune, which goes on from the next sample', async t => {
  let held = 0;
  const played = await playTheTune(t, {
    during: async page => {
      await past(page, 60);
      const before = (await status(page)).soundHeld;
      await stall(page, 1500);
      await page.waitForFunction(n => kelmoriTest.status().soundHeld > n, hung, before);
      held = (await status(page)).soundHeld - before;
    },
  });
  if (!played) return;
  const { rate, samples } = played.heard;
  // Held for the stall less what the worklet had been handed (about half a second): the
  // tune with that stretch of silence taken out is whole.
  assert.ok(held > 0.5 * rate && held < 1.5 * rate, `held ${held / rate} s`);
  let start = -1;
  for (let run = 0, k = samples.findIndex(s => s !== 0); k < samples.length && start < 0; ++k) {
    run = samples[k] === 0 ? run + 1 : 0;
    if (run === held) start = k + 1 - held;
  }
  assert.ok(start >= 0, `no stretch of ${held} silent samples`);
  const whole = new Int16Array(samples.length - held);
  whole.set(samples.subarray(0, start));
  whole.set(samples.subarray(start + held), start);
  assertWholeTune({ rate, samples: whole }, 'after a stall of 1.5 s');
});

test('a hidden tab holds the tune; it goes on from the next sample', async t => {
  const played = await playTheTune(t, {
    during: async page => {
      await past(page, 60);
      await setHidden(page, true);
      await page.waitForFunction(() => kelmoriTest.status().audioState === 'suspended', hung);
      const hidden = await status(page);
      // The demo's clock stands still while hidden, and goes on from there: the hidden time is
      // not made up for.
      await animationFrames(page, 30);
      const shownAt = await page.evaluate(() => performance.now());
      assert.equal((await status(page)).elapsed, hidden.elapsed);
      await setHidden(page, false);
      await page.waitForFunction(() => kelmoriTest.status().audioState === 'running', hung);
      await page.waitForFunction(s => kelmoriTest.status().elapsed > s + 0.5, hung, hidden.elapsed);
      const [now, wall] = await page.evaluate(() => [kelmoriTest.status(), performance.now()]);
      assert.ok(now.elapsed - hidden.elapsed <= (wall - shownAt) / 1000 + 0.15,
                `${now.elapsed - hidden.elapsed} s on after ${(wall - shownAt) / 1000} s`);
    },
  });
  if (played) assertWholeTune(played.heard, 'around a hidden tab');
});

test('with every core of the machine busy the tune is heard whole', async t => {
  const played = await withEveryCoreBusy(() => playTheTune(t));
  if (played) assertWholeTune(played.heard, 'under load');
});

test('without AudioWorklet the page schedules buffers, a deeper lead ahead', async t => {
  const played = await playTheTune(t, {
    path: 'buffers',
    setup: page => page.evaluateOnNewDocument(() => { delete window.AudioWorkletNode; }),
  });
  if (played) assertWholeTune(played.heard, 'from buffers');
});

// SPDX-License-Identifier: MIT
// The page playing the demo, in a real headless browser (KELMORI_BROWSER: chromium or
// firefox): node tests/web/page_test.mjs [SITE_DIR]. The start, a whole run with its tune,
// touch, the pacing, the seek keys and what the live region says of each part, the address,
// the timeline bar.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { test } from 'node:test';
import { animationFrames, openPage, shareBrowserAndSite, siteDir } from './browser.mjs';
import {
  announced, announcedOnce, armHold, canvasBox, frame, fonts, holdAt, hung, litBox, newestDrawn,
  ready, release, rows, rowsOnceShowing, screenshotPixels, setHidden, status, until, whenHeld,
} from './page_hooks.mjs';
import { palettePng } from './png.mjs';
import { recorderFrame } from './recorder_frames.mjs';
import { screenRows } from './screen_reader.mjs';
import { countsPerMusicTick, measuredFrequency, soundRuns, tuneNotes } from './tune.mjs';

let browser;
let server;
shareBrowserAndSite((launched, served) => {
  browser = launched;
  server = served;
});

test('before the gesture: a start screen with its Start button, no sound, nothing wrong', async () => {
  const { page, problems, close } = await openPage(browser.browser);
  await ready(page, server.url);
  await animationFrames(page, 10);
  const now = await status(page);
  assert.equal(now.state, 0);
  assert.equal(now.audioState, 'none');
  assert.equal(now.pageCopies, 0);
  assert.match(await page.$eval('#how', e => e.textContent), /Click, tap or press a key/);
  assert.equal(await page.$eval('#start-button', e => e.hidden), false);
  assert.deepEqual(await announced(page), []);
  assert.deepEqual(problems, []);
  await close();
});

test('a whole run: title, resize, pause, the hidden tab, the tune, the end', async t => {
  const { page, problems, close } = await openPage(browser.browser, 1000, 600);
  await page.evaluateOnNewDocument(() => { window.kelmoriTestCapture = true; });
  await ready(page, server.url);
  await page.mouse.click(500, 300);

  await t.test('the click starts the demo, with sound where the engine has it', async () => {
    await page.waitForFunction(() => kelmoriTest.status().pageCopies > 0, hung);
    const now = await status(page);
    assert.equal(now.state, 1);
    if (browser.sound) {
      // As soon as the browser has opened its sound device.
      await page.waitForFunction(() => kelmoriTest.status().audioState === 'running', hung);
    } else {
      // No sound server: the page says it plays silently.
      await page.waitForFunction(
        () => kelmoriTest.announced().some(line => /plays silently/.test(line)), hung);
    }
    assert.ok(await page.$eval('#start', e => e.hidden));
    await announcedOnce(page, 'title');
  });

  await t.test('at 4.5 s the title is red, its text at row 10, column 10, shown 4:3', async () => {
    await holdAt(page, 4.5);
    const picture = await frame(page);
    assert.equal(picture.width, 320);
    assert.equal(picture.height, 200);
    assert.equal(picture.pixels[0], 4);
    const text = await rows(page);
    assert.equal(text[9].indexOf('Vi fra Kelmori'), 9);
    // 1000x600: the 800x600 picture between black bars.
    assert.deepEqual(await litBox(page), { x: 100, y: 0, w: 800, h: 600 });
  });

  await t.test('a resize keeps 4:3', async () => {
    try {
      for (const [width, height, box] of [
        [600, 800, { x: 0, y: 175, w: 600, h: 450 }],  // turned upright, as on a phone
        [1280, 960, { x: 0, y: 0, w: 1280, h: 960 }],
        [333, 517, { x: 0, y: 133, w: 333, h: 250 }],
      ]) {
        await page.setViewport({ width, height });
        // The held picture is drawn again at the new size, on a loaded machine some frames
        // later: looked at until it stands where it should, or the wait for a hung page ends.
        const given = Date.now() + 30_000;
        let lit;
        do {
          await animationFrames(page, 3);
          lit = await litBox(page);
        } while (JSON.stringify(lit) !== JSON.stringify(box) && Date.now() < given);
        assert.deepEqual(lit, box, `${width}x${height}`);
      }
    } finally {
      // Whatever happened, the demo goes on for the steps after this one.
      await page.setViewport({ width: 1000, height: 600 });
      await release(page);
    }
  });

  await t.test('the Pause key holds the picture until another key, and the page says so', async () => {
    await page.waitForFunction(() => kelmoriTest.status().elapsed > 12, hung);
    const before = (await announced(page)).length;
    await page.keyboard.press('Pause');
    await announcedOnce(page, 'paused', before);
    await animationFrames(page, 5);
    const copies = (await status(page)).pageCopies;
    const held = await frame(page);
    await animationFrames(page, 30);
    assert.equal((await status(page)).pageCopies, copies);
    assert.deepEqual(await frame(page), held);
    assert.equal(await page.$eval('#paused-sign', e => e.hidden), false);
    assert.match(await page.$eval('#on-view', e => e.textContent), /^the blob: .* \(paused\)$/);
    await page.keyboard.press(' ');
    await page.waitForFunction(c => kelmoriTest.status().pageCopies > c + 10, hung, copies);
    assert.equal(await page.$eval('#paused-sign', e => e.hidden), true);
    assert.ok((await announced(page)).slice(before).includes('playing'));
  });

  await t.test('a hidden tab holds the demo; the tune goes on from the next sample', async t2 => {
    if (!browser.sound) {
      t2.skip('no sound server for Firefox: the tune is not played');
      return;
    }
    await page.waitForFunction(() => kelmoriTest.status().soundPieces > 60, hung);
    await setHidden(page, true);
    await page.waitForFunction(() => kelmoriTest.status().audioState === 'suspended', hung);
    const hidden = await status(page);
    await animationFrames(page, 30);
    const later = await status(page);
    assert.equal(later.elapsed, hidden.elapsed);
    assert.equal(later.soundPieces, hidden.soundPieces);
    const shownAt = await page.evaluate(() => performance.now());
    await setHidden(page, false);
    await page.waitForFunction(n => kelmoriTest.status().soundPieces > n + 20, hung,
                               hidden.soundPieces);
    const [now, wall] = await page.evaluate(() => [kelmoriTest.status(), performance.now()]);
    assert.equal(now.audioState, 'running');
    // The clock goes on from where it stood: the hidden time is not made up for (the music
    // ticks run a sound lead, at most a few frames, ahead).
    assert.ok(now.elapsed - hidden.elapsed <= (wall - shownAt) / 1000 + 0.15,
              `${now.elapsed - hidden.elapsed} s on after ${(wall - shownAt) / 1000} s`);
    // Every piece around the hidden time sounds where the stream's sample puts it on the
    // context's clock, which stood still meanwhile: no sample lost, no gap.
    const { pieces } = await page.evaluate(() => kelmoriTest.audio());
    const around = pieces.slice(hidden.soundPieces - 10, hidden.soundPieces + 10);
    const origins = around.map(piece => piece.when - piece.first / now.audioRate);
    const spread = (Math.max(...origins) - Math.min(...origins)) * now.audioRate;
    assert.ok(spread <= 1, `the pieces around the hidden time move by ${spread} samples`);
  });

  await t.test('the closing screen: the greetings, then the 52 notes at their pitches', async t2 => {
    await page.waitForFunction(() => kelmoriTest.status().state === 2, hung);
    if (!browser.sound) {
      t2.skip('no sound server for Firefox: the tune is not played');
      return;
    }
    const { pieces, firstSound } = await page.evaluate(() => kelmoriTest.audio());
    const [font8, font16] = await fonts(page);
    // The tune starts with all five lines on the screen.
    assert.deepEqual(screenRows(firstSound.frame, font8, font16).slice(0, 6), [
      'und jetzt - tanzen zur Musik!!',
      'Greets: Halvgar og hans \x91t',
      'Pelko, Vu, Dreb, Sajk, Fim, Rundel, Trel0vik, Dobbergrum, Ulvo',
      'Vrangsoft (KU rulez!!)',
      '...',
      '',
    ]);
    const rate = (await status(page)).audioRate;
    const start = pieces[0].first;
    const stream = new Int16Array(pieces.at(-1).first + pieces.at(-1).samples.length - start);
    for (const piece of pieces) stream.set(piece.samples, piece.first - start);
    const runs = soundRuns(stream, 1000, rate / 500);
    const notes = tuneNotes();
    assert.equal(runs.length, notes.length);
    const tick = countsPerMusicTick / 1193180;
    let at = runs[0].first;
    notes.forEach((note, i) => {
      const run = runs[i];
      const hz = measuredFrequency(stream.subarray(run.first + 40, run.last - 40), rate);
      assert.ok(Math.abs(hz - note.hz) < note.hz * 0.005, `note ${i + 1}: ${hz} Hz, not ${note.hz}`);
      // Each note starts where the one before it ended: the phrases follow without a gap.
      assert.ok(Math.abs(run.first - at) < rate * 0.003, `note ${i + 1} starts at ${run.first}`);
      at += (note.sounding + note.silent) * tick * rate;
    });
  });

  await t.test('the end: the blank text screen, play again offered, no error', async () => {
    const now = await status(page);
    assert.equal(now.exitCode, 0);
    const blank = await frame(page);
    assert.deepEqual([blank.width, blank.height], [640, 400]);
    assert.ok(blank.pixels.every(pixel => pixel === 0));
    assert.equal(await page.$eval('#end', e => e.hidden), false);
    assert.equal(await page.$eval('#end-error', e => e.hidden), true);
    assert.equal((await announced(page)).at(-1), 'the end');
    assert.deepEqual(problems, []);
  });

  await t.test('played again, Esc breaks, the message is said, the next key ends it', async () => {
    await page.click('#again');
    await page.waitForFunction(() => kelmoriTest.status().state === 1 &&
                                     kelmoriTest.status().pageCopies > 10, hung);
    const before = (await announced(page)).length;
    await page.keyboard.press('Escape');
    const text = await rowsOnceShowing(page, '*Break*');
    assert.ok(text.includes('Hit any key to return to system'), text.join('\n'));
    await announcedOnce(page, 'Break. Hit any key to return to system', before);
    assert.equal((await status(page)).state, 1);
    await page.keyboard.press('KeyX');
    await page.waitForFunction(() => kelmoriTest.status().state === 2, hung);
    assert.equal((await status(page)).exitCode, 0);
    assert.equal(await page.$eval('#end', e => e.hidden), false);
    assert.deepEqual(problems, []);
  });
  await close();
});

test('touch: a tap starts the demo and is a key, a long press is the break', async () => {
  const { page, problems, close } = await openPage(browser.browser);
  await page.setViewport({ width: 800, height: 600, hasTouch: true });
  await ready(page, server.url);
  await page.touchscreen.tap(400, 300);
  await page.waitForFunction(() => kelmoriTest.status().pageCopies > 0, hung);
  if (browser.sound) {
    await page.waitForFunction(() => kelmoriTest.status().audioState === 'running', hung);
  }
  await page.keyboard.press('Pause');
  await animationFrames(page, 5);
  const copies = (await status(page)).pageCopies;
  await page.touchscreen.tap(400, 300);
  await page.waitForFunction(c => kelmoriTest.status().pageCopies > c + 10, hung, copies);
  await page.touchscreen.touchStart(400, 300);
  await rowsOnceShowing(page, '*Break*');
  await page.touchscreen.touchEnd();
  await animationFrames(page, 5);
  assert.equal((await status(page)).state, 1);
  await page.touchscreen.tap(400, 300);
  await page.waitForFunction(() => kelmoriTest.status().state === 2, hung);
  assert.equal((await status(page)).exitCode, 0);
  assert.deepEqual(problems, []);
  await close();
});

// The page copies counted at every animation frame from `from` to `to` seconds of the demo's
// clock: [demo seconds, copies] pairs.
function copiesOverTime(page, from, to) {
  return page.evaluate((from, to) => new Promise(resolve => {
    const samples = [];
    const look = () => {
      const { elapsed, pageCopies } = kelmoriTest.status();
      if (elapsed >= from) samples.push([elapsed, pageCopies]);
      if (elapsed >= to) resolve(samples);
      else requestAnimationFrame(look);
    };
    requestAnimationFrame(look);
  }), from, to);
}

test('?fps=30: at most 30 t + 1 page copies over any t of 10 s or more; ?mute opens no sound', async () => {
  const { page, problems, close } = await openPage(browser.browser);
  // Across the title's end and into the blob, where each scene selects its pages.
  await ready(page, server.url + '?fps=30&mute&t=4');
  await page.keyboard.press('Enter');
  const samples = await copiesOverTime(page, 4.5, 17);
  assert.equal((await status(page)).audioState, 'none');  // ?mute: no sound at all
  let windows = 0;
  for (let i = 0; i < samples.length; ++i) {
    for (let j = i + 1; j < samples.length; ++j) {
      const seconds = samples[j][0] - samples[i][0];
      if (seconds < 10) continue;
      const copies = samples[j][1] - samples[i][1];
      assert.ok(copies <= 30 * seconds + 1, `${copies} page copies in ${seconds} s from ${samples[i][0]} s`);
      ++windows;
    }
  }
  assert.ok(windows > 0);
  // Not far under either. A copy never comes less than a slot after the one before, so each
  // late waking of the page (a few ms on a loaded machine) puts off the copies after it: the rate
  // sinks a little under load, never to what a lost slot a frame or a wrong period would give.
  const whole = samples.at(-1)[0] - samples[0][0];
  assert.ok(samples.at(-1)[1] - samples[0][1] >= 25 * whole, `${samples.at(-1)[1] - samples[0][1]} in ${whole} s`);
  assert.deepEqual(problems, []);
  await close();
});

test('?fps=max: more frames than the display shows, and the browser keeps idle time', async () => {
  const { page, problems, close } = await openPage(browser.browser);
  await ready(page, server.url + '?fps=max&mute');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => kelmoriTest.status().elapsed > 1, hung);
  // Over 60 animation frames: the program draws more than one frame each, and the browser
  // still finds idle time between them, which a program that held the thread would leave it
  // none of.
  const { copies, shown, idle } = await page.evaluate(() => new Promise(resolve => {
    const first = kelmoriTest.status();
    let idle = 0;
    const onIdle = () => { ++idle; requestIdleCallback(onIdle); };
    requestIdleCallback(onIdle);
    let frames = 60;
    const step = () => {
      if (--frames > 0) return requestAnimationFrame(step);
      const last = kelmoriTest.status();
      resolve({ copies: last.pageCopies - first.pageCopies, shown: last.framesShown - first.framesShown, idle });
    };
    requestAnimationFrame(step);
  }));
  assert.ok(copies > shown, `${copies} page copies, ${shown} frames shown`);
  assert.ok(idle >= 10, `${idle} idle callbacks in 60 frames`);
  // The Pause key holds it at once.
  await page.keyboard.press('Pause');
  await animationFrames(page, 3);
  const paused = (await status(page)).pageCopies;
  await animationFrames(page, 20);
  assert.equal((await status(page)).pageCopies, paused);
  assert.deepEqual(problems, []);
  await close();
});

test('the seek keys: each part said as it comes, the canvas described by it, then the end', async () => {
  const { page, problems, close } = await openPage(browser.browser);
  await ready(page, server.url + '?mute');
  await page.keyboard.press('Enter');
  const description = () => page.$eval('#on-view', e => e.textContent);
  await announcedOnce(page, 'title');
  assert.match(await description(), /^the title: /);
  for (const part of ['blob', 'star', 'cube', 'closing screen']) {
    const before = (await announced(page)).length;
    await page.keyboard.press('n');
    await announcedOnce(page, part, before);
    assert.match(await description(), new RegExp(`^the ${part}: `));
  }
  await page.waitForFunction(() => kelmoriTest.status().state === 2, hung);
  assert.equal((await announced(page)).at(-1), 'the end');
  assert.match(await description(), /^the end/);
  assert.deepEqual(problems, []);
  await close();
});

test('?t= and the seek keys: the demo from a moment, the next part, paused, back home', async t => {
  const { page, problems, close } = await openPage(browser.browser);
  await ready(page, server.url + '?t=47&mute');
  // Held at the run's first moment while the caption is read, however slowly a busy machine
  // reads it.
  await armHold(page, 47);
  await page.keyboard.press('Enter');
  // The position line once the canvas shows it; never in the demo's own picture.
  async function positionShowing(pattern) {
    const drawn = await rowsOnceShowing(page, pattern, 'drawn');
    assert.ok(!(await rows(page)).some(row => pattern.test(row.trim())));
    return drawn.map(row => row.trim()).find(row => pattern.test(row));
  }

  await t.test('?t=47 opens on the cube under its caption', async () => {
    await whenHeld(page);
    const first = await status(page);
    assert.ok(first.elapsed >= 47 && first.elapsed < 48, `${first.elapsed} s`);
    const text = await rowsOnceShowing(page, 'Rigtige m\x91nd laver selv deres 3d-motor');
    assert.ok((await status(page)).elapsed < 48);
    assert.ok(text.length > 0);
    await release(page);
  });

  await t.test('N goes to the closing screen and says so over the picture', async () => {
    await page.keyboard.press('n');
    // The run's length follows the time of day it starts at (the title waits for the clock's
    // tenth whole second): a little under or over 1:10.
    assert.match(await positionShowing(/closing screen/), /^\d:\d\d \/ 1:(0|1)\d {2}closing screen$/);
    assert.ok((await status(page)).elapsed > 50);
  });

  await t.test('a seek while paused stays paused at the new moment', async () => {
    await page.keyboard.press('Home');
    await positionShowing(/^0:0\d \/ .* title$/);
    await page.keyboard.press('Pause');
    await page.waitForFunction(() => !document.getElementById('paused-sign').hidden, hung);
    await animationFrames(page, 5);
    // Paused, the clock runs on (the program waits for a key); the seek goes 5 s on from
    // where it stands when the key comes.
    const clocks = () => page.evaluate(() => [kelmoriTest.status(), performance.now()]);
    const [{ elapsed: from }, wallFrom] = await clocks();
    await page.keyboard.press('ArrowRight');
    // The line says so as well.
    await positionShowing(/^0:\d\d \/ .* title {2}paused$/);
    await page.waitForFunction(f => kelmoriTest.status().elapsed >= f + 5, hung, from);
    await animationFrames(page, 5);
    const [paused, wallTo] = await clocks();
    await animationFrames(page, 30);
    const later = await status(page);
    assert.equal(later.pageCopies, paused.pageCopies);
    const beyond = paused.elapsed - (from + 5);
    assert.ok(beyond >= 0 && beyond <= (wallTo - wallFrom) / 1000 + 0.05,
              `${paused.elapsed} s, ${(wallTo - wallFrom) / 1000} s after ${from} s`);
    assert.equal(await page.$eval('#paused-sign', e => e.hidden), false);
    await page.keyboard.press(' ');
    await page.waitForFunction(c => kelmoriTest.status().pageCopies > c + 5, hung, paused.pageCopies);
  });

  await t.test('Page Down goes to the next part, Home back to the start', async () => {
    await page.keyboard.press('PageDown');
    await positionShowing(/blob$/);
    await page.keyboard.press('Home');
    await positionShowing(/^0:0\d \/ .* title$/);
    assert.ok((await status(page)).elapsed < 5);
  });
  assert.deepEqual(problems, []);
  await close();
});

test('after the end a seek key starts the demo from where it asks, another key from ?t=', async () => {
  const { page, problems, close } = await openPage(browser.browser);
  await ready(page, server.url + '?t=69&mute');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => kelmoriTest.status().state === 2, hung);
  await page.keyboard.press('ArrowLeft');
  await page.waitForFunction(() => kelmoriTest.status().state === 1, hung);
  const back = (await status(page)).elapsed;
  assert.ok(back >= 64 && back < 66, `${back} s`);
  await page.waitForFunction(() => kelmoriTest.status().state === 2, hung);
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => kelmoriTest.status().state === 1, hung);
  const again = (await status(page)).elapsed;
  assert.ok(again >= 69 && again < 70, `${again} s`);
  assert.deepEqual(problems, []);
  await close();
});

const notices = page => page.$$eval('#notices li', items => items.map(item => item.textContent));
const known = '(the page knows t, fps, look, speaker, volume, mute, speed, loop and embed)';

// The mono looks on the page's 2D canvas: ?look=green draws the held title in the phosphor's
// colour, and C turns to amber, white and sharp again (crt, which needs scan lines, passed by).
test('?look=green and the C key: the canvas in each phosphor\'s colours, then sharp', async () => {
  const { page, problems, close } = await openPage(browser.browser, 800, 600);
  await ready(page, `${server.url}?look=green`);
  await page.mouse.click(400, 300);
  await page.waitForFunction(() => kelmoriTest.status().pageCopies > 0, hung);
  await holdAt(page, 4.5);
  // The title's red background, well inside the picture.
  const background = async () => {
    const box = await canvasBox(page);
    const { width, rgba } = await screenshotPixels(page);
    const at = (Math.round(box.y + box.h * 0.8) * width + Math.round(box.x + box.w * 0.2)) * 4;
    return [rgba[at], rgba[at + 1], rgba[at + 2]];
  };
  // A colour that is the phosphor's at some brightness, not black.
  const ofPhosphor = ([r, g, b], p) => {
    const top = Math.max(...p), i = p.indexOf(top), t = [r, g, b][i] / top;
    return t > 0.05 && [r, g, b].every((v, c) => Math.abs(v - t * p[c]) <= 3);
  };
  const phosphors = { green: [65, 255, 40], amber: [255, 176, 0], white: [255, 246, 228] };
  // Each look once the canvas has the program's newest picture, drawn in it (the screen may
  // show it a few frames later: looked at again for a while).
  const shownOnce = async good => {
    const deadline = Date.now() + 20_000;
    let shown;
    do {
      await newestDrawn(page);
      shown = await background();
    } while (!good(shown) && Date.now() < deadline);
    return shown;
  };
  const turnedTo = look => page.waitForFunction(
    look => document.getElementById('look').dataset.look === look, hung, look);
  for (const [look, phosphor] of Object.entries(phosphors)) {
    await turnedTo(look);
    const shown = await shownOnce(colour => ofPhosphor(colour, phosphor));
    assert.ok(ofPhosphor(shown, phosphor), `${look}: the background is ${shown}`);
    await page.keyboard.press('c');
  }
  await turnedTo('sharp');
  assert.deepEqual(await shownOnce(colour => colour.join() === '170,0,0'), [170, 0, 0],
                   'sharp again: the palette\'s red');
  assert.deepEqual(problems, []);
  await close();
});

test('the address: one line per problem, five at most, each shown as text as it was written', async t => {
  const { page, problems, close } = await openPage(browser.browser);
  const cases = [
    {
      query: '?fps=fast&volume=50&zoom=2&speaker=loud&%3Cimg%20src%3Dx%3E=1',
      lines: [
        "fps=fast: fps needs a whole number from 1 to 1000, or max, not 'fast'; the default is used",
        `unknown parameter 'zoom' ignored ${known}`,
        "speaker=loud: speaker needs small or raw, not 'loud'; the default is used",
        `unknown parameter '<img src=x>' ignored ${known}`,
      ],
    },
    {
      // One number rule: decimal digits only, for every parameter.
      query: '?t=0x2F&fps=0x1E&volume=%2B5',
      lines: [
        "fps=0x1E: fps needs a whole number from 1 to 1000, or max, not '0x1E'; the default is used",
        "volume=+5: volume needs a whole number from 0 to 100, not '+5'; the default is used",
        /^t=0x2F: t needs a moment in seconds from 0 to before the end of the run, which lasts \d+\.\d\d s when started at this time of day, not '0x2F'; the start is used$/,
      ],
    },
    {
      query: '?fps=20&fps=40&fps=50',
      lines: ['fps is given more than once: the first, fps=20, counts'],
    },
    {
      query: '?%C3%B8l=1&%E6%97%A5%E6%9C%AC=2&bad%FF=3',
      lines: [`unknown parameter '\u00f8l' ignored ${known}`, `unknown parameter '\u65e5\u672c' ignored ${known}`,
              `unknown parameter 'bad\ufffd' ignored ${known}`],
    },
    {
      query: '?' + Array.from({ length: 1500 }, (_, i) => `p${i}=1`).join('&'),
      lines: [0, 1, 2, 3, 4].map(i => `unknown parameter 'p${i}' ignored ${known}`).concat(['and 1495 more']),
    },
  ];
  for (const { query, lines } of cases) {
    await t.test(query.slice(0, 60), async () => {
      await ready(page, server.url + query);
      const shown = await notices(page);
      assert.equal(shown.length, lines.length, shown.join('\n'));
      lines.forEach((line, i) => (line instanceof RegExp ? assert.match(shown[i], line)
                                                         : assert.equal(shown[i], line)));
      assert.equal(await page.$$eval('#notices *:not(li)', elements => elements.length), 0);
      // However many, the start screen's own lines stay on view: how to start, the button.
      const [how, button] = await page.$$eval('#how, #start-button', items =>
        items.map(e => e.getBoundingClientRect().toJSON()));
      assert.ok(how.top >= 0 && button.bottom <= 600, `${how.top}, ${button.bottom}`);
    });
  }
  // A moment refused: the demo starts from its start.
  await ready(page, server.url + '?t=0x2F&mute');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => kelmoriTest.status().pageCopies > 0, hung);
  assert.ok((await status(page)).elapsed < 10);
  assert.deepEqual(problems, []);
  await close();
});

// The time of day stands at `clock` (HH:MM:SS.mmm, local time) for the page, which reads it
// as it loads (its steady clock is another).
function atTimeOfDay(page, clock) {
  return page.evaluateOnNewDocument(clock => {
    const [h, m, s] = clock.split(':').map(Number);
    const load = new Date();
    load.setHours(h, m, Math.floor(s), Math.round((s % 1) * 1000));
    const fixed = load.getTime();
    Date.now = () => fixed;
  }, clock);
}

test('one length of the run for its lines and its end, whatever the time of day at load', async () => {
  const lengths = [];
  for (const clock of ['12:00:00.000', '12:00:00.950']) {
    const { page, problems, close } = await openPage(browser.browser);
    await atTimeOfDay(page, clock);
    await ready(page, server.url + '?t=99&mute');
    const { runLength } = await status(page);
    lengths.push(runLength);
    // The line about ?t= names the length, and says that it depends on the time of day.
    assert.ok((await notices(page))[0].includes(`which lasts ${runLength.toFixed(2)} s when started at this time of day`));
    // The run from near its end ends there.
    await page.goto(server.url + `?t=${(runLength - 0.5).toFixed(2)}&mute`);
    await page.waitForFunction(() => kelmoriTest.status().phase === 'ready', hung);
    assert.equal((await status(page)).runLength, runLength);
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => kelmoriTest.status().state === 2, hung);
    // The demo's clock at the end, as the page saw it then (the clock goes on after it).
    const { endedAt } = await status(page);
    assert.ok(Math.abs(endedAt - runLength) < 0.05, `ended at ${endedAt} s, not ${runLength} s (${clock})`);
    assert.deepEqual(problems, []);
    await close();
  }
  // The time of day at load is what the run's length depends on.
  assert.notEqual(lengths[0], lengths[1]);
});

test('without Web Audio and OffscreenCanvas: silent, says so, drawn on the main thread', async () => {
  const { page, problems, close } = await openPage(browser.browser);
  await page.evaluateOnNewDocument(() => {
    delete window.AudioContext;
    delete window.webkitAudioContext;
    delete HTMLCanvasElement.prototype.transferControlToOffscreen;
  });
  await ready(page, server.url);
  await page.keyboard.press('Enter');
  await holdAt(page, 4.5);
  assert.match(await page.$eval('#notices', e => e.textContent), /no Web Audio: the demo plays silently/);
  assert.deepEqual(await litBox(page), { x: 0, y: 0, w: 800, h: 600 });
  assert.deepEqual(problems, []);
  await close();
});

// ---- The timeline bar ------------------------------------------------------------------------

// The page with its clock of the day at noon, as the recorder's --start-time 12:00:00 has it.
async function atNoon(width = 800, height = 700) {
  const opened = await openPage(browser.browser, width, height);
  await atTimeOfDay(opened.page, '12:00:00.000');
  return opened;
}
const recorder = join(siteDir, '..', 'kelmori-node.js');
const position = page => page.evaluate(() => Module._kelmori_position());
const sliderValues = page => page.$eval('#timeline', e => ({
  now: Number(e.getAttribute('aria-valuenow')), max: Number(e.getAttribute('aria-valuemax')),
  text: e.getAttribute('aria-valuetext'),
}));
// The track's place in CSS pixels, and the x of `seconds` along it.
async function track(page) {
  const box = await page.$eval('.bar-track', e => {
    const r = e.getBoundingClientRect();
    return { x: r.x, y: r.y + r.height / 2, w: r.width };
  });
  const length = (await status(page)).runLength;
  return { ...box, length, at: seconds => box.x + (seconds / length) * box.w };
}
// The canvas shows the recorder's picture of `seconds` within a few animation frames, and keeps
// it (the demo is paused there): compared in the page, at every animation frame.
async function showsRecorderFrame(page, seconds) {
  const expected = recorderFrame(recorder, seconds, '12:00:00').pixels;
  const same = () => page.evaluate(expected => {
    const shown = kelmoriTest.frame();
    return shown ? shown.pixels.filter((p, i) => p !== expected[i]).length : -1;
  }, expected);
  await page.waitForFunction(expected => {
    const shown = kelmoriTest.frame();
    return shown && shown.pixels.every((p, i) => p === expected[i]);
  }, { polling: 'raf', timeout: 10_000 }, expected).catch(() => {});
  assert.equal(await same(), 0, `pixels differ from the recorder's at ${seconds} s`);
  await animationFrames(page, 5);
  assert.equal(await same(), 0, `the picture of ${seconds} s did not stay`);
}

test('the timeline bar: clicks and drags go to the recorder\'s frames, the slider\'s keys', async t => {
  const { page, problems, close } = await atNoon();
  await ready(page, server.url + '?mute');
  await page.keyboard.press('Enter');
  await until(page, () => kelmoriTest.status().pageCopies > 0);
  const bar = await track(page);
  // One pixel of the track, in seconds: how far a click may land from the moment aimed at.
  const pixel = bar.length / bar.w;

  await t.test('a mark for each part, named, and the run\'s length', async () => {
    const marks = await page.$$eval('.bar-mark', items => items.map(m => [m.title, m.style.left]));
    assert.deepEqual(marks.map(([name]) => name), ['title', 'blob', 'star', 'cube', 'closing screen']);
    assert.equal(marks[0][1], '0%');
    const lefts = marks.map(([, left]) => parseFloat(left));
    assert.ok(lefts.every((left, i) => i === 0 || left > lefts[i - 1]), lefts.join());
    const times = await page.$$eval('.bar-time', items => items.map(item => item.textContent));
    assert.equal(times[1], `1:${String(Math.round(bar.length) - 60).padStart(2, '0')}`);
  });

  await t.test('clicks while paused: the moment clicked, its frame, still paused', async () => {
    await page.keyboard.press('Pause');
    await until(page, () => Module._kelmori_paused() === 1);
    for (const seconds of [3.25, 17.5, 29, 47, 62.75, 12]) {
      await page.mouse.click(bar.at(seconds), bar.y);
      await until(page, (s, p) => Math.abs(Module._kelmori_position() - s) <= p, seconds, pixel);
      const at = await position(page);
      assert.ok(Math.abs(at - seconds) <= pixel, `${at} s for a click at ${seconds} s`);
      await showsRecorderFrame(page, at);
      assert.equal(await page.evaluate(() => Module._kelmori_paused()), 1, `paused at ${at} s`);
    }
  });

  await t.test('a drag across the parts, paused: the picture follows, ends on the last moment', async () => {
    await page.mouse.move(bar.at(2), bar.y);
    await page.mouse.down();
    const seen = new Set();
    for (let seconds = 2; seconds <= 66; seconds += 4) {
      await page.mouse.move(bar.at(seconds), bar.y);
      await animationFrames(page, 1);
      seen.add((await sliderValues(page)).text.split(', ')[1]);
    }
    await page.mouse.move(bar.at(50.5), bar.y);
    await page.mouse.up();
    assert.deepEqual([...seen], ['title', 'blob', 'star', 'cube', 'closing screen']);
    const at = await position(page);
    assert.ok(Math.abs(at - 50.5) <= pixel, `${at} s`);
    await showsRecorderFrame(page, at);
    assert.equal(await page.evaluate(() => Module._kelmori_paused()), 1);
  });

  await t.test('a drag while playing plays on from where it is let go', async () => {
    await page.keyboard.press(' ');
    await until(page, () => Module._kelmori_paused() === 0);
    await page.mouse.move(bar.at(10), bar.y);
    await page.mouse.down();
    await page.mouse.move(bar.at(20), bar.y);
    // Held while dragged.
    await animationFrames(page, 10);
    assert.equal(await page.evaluate(() => Module._kelmori_paused()), 1);
    await page.mouse.move(bar.at(47), bar.y);
    await page.mouse.up();
    const at = await position(page);
    assert.ok(Math.abs(at - 47) <= pixel, `${at} s`);
    await until(page, s => Module._kelmori_position() > s + 0.5, at);
    assert.equal(await page.evaluate(() => Module._kelmori_paused()), 0);
    assert.ok((await position(page)) < at + 10);
  });

  await t.test('the slider: its keys, its values, and the demo never gets them', async () => {
    await page.keyboard.press('Pause');
    await until(page, () => Module._kelmori_paused() === 1);
    await page.mouse.click(bar.at(30), bar.y);
    await until(page, () => Math.abs(Module._kelmori_position() - 30) < 0.5);
    await page.focus('#timeline');
    const keysBefore = (await status(page)).demoKeys;
    const after = async (key, check, ...args) => {
      await page.keyboard.press(key);
      await until(page, check, ...args);
      await animationFrames(page, 2);
      return sliderValues(page);
    };
    const base = await position(page);
    let values = await after('ArrowRight', s => Module._kelmori_position() > s + 4, base);
    const moved = (await position(page)) - base;
    // A paused seek stands at the moment of the picture it shows, within a few frames.
    assert.ok(Math.abs(moved - 5) < 0.1, `${moved} s on from ${base} s`);
    assert.equal(values.now, Math.floor(base + 5));
    assert.match(values.text, /^0:3\d, star$/);
    values = await after('ArrowLeft', s => Module._kelmori_position() < s + 1, base);
    values = await after('ArrowLeft', s => Module._kelmori_position() < s - 4, base);
    assert.ok(values.now >= Math.floor(base - 5) && values.now <= Math.floor(base - 4), values.now);
    values = await after('Home', () => Module._kelmori_position() < 0.1);
    assert.deepEqual(values, { now: 0, max: Math.floor(bar.length), text: '0:00, title' });
    values = await after('PageDown', () => Module._kelmori_position() > 1);
    assert.equal(values.text.split(', ')[1], 'blob');
    assert.equal((await status(page)).demoKeys, keysBefore);
    assert.equal(await page.evaluate(() => Module._kelmori_paused()), 1);
    // End: the run's last moment, paused there; played on, the demo is over.
    values = await after('End', l => Module._kelmori_position() > l - 0.5, bar.length);
    assert.equal(values.text, `${Math.floor(bar.length / 60)}:${String(Math.floor(bar.length) % 60).padStart(2, '0')}, closing screen`);
    await page.keyboard.press(' ');
    await until(page, () => kelmoriTest.status().state === 2);
  });
  assert.deepEqual(problems, []);
  await close();
});

test('the timeline bar over the picture is hidden 3 s after the last pointer move', async () => {
  const { page, problems, close } = await openPage(browser.browser, 800, 600);
  await ready(page, server.url + '?mute');
  await page.keyboard.press('Enter');
  await until(page, () => kelmoriTest.status().pageCopies > 0);
  await page.mouse.move(400, 300);
  await page.mouse.move(410, 310);
  const movedAt = await page.evaluate(() => performance.now());
  assert.deepEqual((await status(page)).controls, { mode: 'over', shown: true });
  assert.equal(await page.$eval('#timeline', e => getComputedStyle(e).visibility), 'visible');
  await until(page, since => performance.now() >= since + 3000, movedAt);
  const controls = (await status(page)).controls;
  assert.equal(controls.shown, false);
  assert.equal(await page.$eval('#controls', e => getComputedStyle(e).opacity), '0');
  assert.deepEqual(problems, []);
  await close();
});

test('the timeline bar beside the picture lies over its bottom edge, and a finger drags it', async () => {
  const { page, problems, close } = await openPage(browser.browser, 1000, 600);
  await page.setViewport({ width: 1000, height: 600, hasTouch: true });
  await ready(page, server.url + '?mute');
  // The tap that starts the demo shows the bar, as any touch does, for 2 s.
  await page.touchscreen.tap(500, 300);
  await until(page, () => kelmoriTest.status().pageCopies > 0);
  await animationFrames(page, 2);
  assert.equal((await status(page)).controls.mode, 'beside');
  const bar = await track(page);
  const canvas = await page.$eval('#screen', e => e.getBoundingClientRect().toJSON());
  assert.ok(bar.x >= canvas.x && bar.x + bar.w <= canvas.x + canvas.width, JSON.stringify(bar));
  assert.ok(bar.y > canvas.y + canvas.height - 52 && bar.y < canvas.y + canvas.height);
  await page.touchscreen.touchStart(bar.at(1), bar.y);
  for (const seconds of [5, 10, 15, 20, 25, 30, 35, 40.5]) {
    await page.touchscreen.touchMove(bar.at(seconds), bar.y);
    await animationFrames(page, 1);
  }
  await until(page, p => Math.abs(Module._kelmori_position() - 40.5) <= p, bar.length / bar.w);
  assert.equal(await page.evaluate(() => Module._kelmori_paused()), 1);
  const at = await position(page);
  assert.ok(Math.abs(at - 40.5) <= bar.length / bar.w, `${at} s`);
  await page.touchscreen.touchEnd();
  await until(page, s => Module._kelmori_position() > s + 0.5, at);
  assert.equal(await page.evaluate(() => Module._kelmori_paused()), 0);
  // The finger on the bar was no tap for the demo.
  assert.equal((await status(page)).demoKeys, 0);
  assert.deepEqual(problems, []);
  await close();
});

// ---- The player's keys -----------------------------------------------------------------------

// The screenshots the page hands to the browser to download: each link's name and bytes, kept
// in the page (the click itself downloads nothing under test).
function keepDownloads(page) {
  return page.evaluateOnNewDocument(() => {
    window.kelmoriDownloads = [];
    const click = HTMLAnchorElement.prototype.click;
    HTMLAnchorElement.prototype.click = function () {
      if (!this.download) return click.call(this);
      const name = this.download;
      fetch(this.href).then(r => r.arrayBuffer())
          .then(b => window.kelmoriDownloads.push({ name, bytes: Array.from(new Uint8Array(b)) }));
    };
  });
}

test('the player\'s keys: frame step, the screenshot the browser downloads, ?speed', async t => {
  const { page, problems, close } = await atNoon();
  await keepDownloads(page);
  await ready(page, server.url + '?t=47&mute');
  await page.keyboard.press('Enter');
  await until(page, () => kelmoriTest.status().pageCopies > 0);
  const download = async count => {
    await page.waitForFunction(n => window.kelmoriDownloads.length >= n, hung, count);
    return (await page.evaluate(() => window.kelmoriDownloads))[count - 1];
  };
  const moment = name => {
    const match = /^kelmori-(\d+\.\d{3})(-\d+)?\.png$/.exec(name);
    assert.ok(match, name);
    return Number(match[1]);
  };
  // The picture of the named moment, the recorder's (the file's bytes are the browser's own
  // deflate, so its pixels, palette and aspect are what is compared).
  const isRecorders = file => {
    const png = palettePng(Buffer.from(file.bytes));
    assert.deepEqual([png.width, png.height], [320, 200]);
    assert.deepEqual(png.pixels, recorderFrame(recorder, moment(file.name), '12:00:00').pixels,
                     `${file.name} is not the recorder's picture`);
    const bytes = Buffer.from(file.bytes);
    const phys = bytes.indexOf('pHYs');
    assert.deepEqual([bytes.readUInt32BE(phys + 4), bytes.readUInt32BE(phys + 8)], [6, 5]);
  };

  let first;
  await t.test('three frames on and a screenshot: the recorder\'s frame, named for it', async () => {
    for (const key of ['.', '.', '.', 's']) await page.keyboard.press(key);
    first = await download(1);
    assert.ok(moment(first.name) >= 47 + 3 / 60, first.name);
    isRecorders(first);
    await page.waitForFunction(() => Module._kelmori_paused() === 1, hung);
  });

  await t.test('two frames back: 2/60 s earlier; the same moment again is -2', async () => {
    for (const key of [',', ',', 's']) await page.keyboard.press(key);
    const second = await download(2);
    assert.equal(Math.round((moment(first.name) - moment(second.name)) * 60), 2);
    isRecorders(second);
    await page.keyboard.press('s');
    const again = await download(3);
    assert.equal(again.name, second.name.replace('.png', '-2.png'));
  });

  await t.test('] plays on faster: the clock runs 1.25 times as fast', async () => {
    // Played on first: a key that comes while the speed's seek is under way belongs to the
    // run that seek ends, as for any seek.
    await page.keyboard.press(' ');
    await page.waitForFunction(() => document.getElementById('paused-sign').hidden, hung);
    await page.keyboard.press(']');
    await animationFrames(page, 10);
    const clocks = () => page.evaluate(() => [kelmoriTest.status().elapsed, performance.now()]);
    const [from, wallFrom] = await clocks();
    await page.waitForFunction(f => kelmoriTest.status().elapsed >= f + 1.5, hung, from);
    const [to, wallTo] = await clocks();
    const rate = (to - from) / ((wallTo - wallFrom) / 1000);
    assert.ok(rate > 1.1 && rate < 1.4, `the demo's clock at ${rate} times the wall clock`);
  });

  await t.test('the A-B loop\'s marks on the bar', async () => {
    const loops = () => page.$$eval('.bar-loop', marks => marks.map(m => m.title));
    await page.keyboard.press('l');
    await page.waitForFunction(() => document.querySelectorAll('.bar-loop').length === 1, hung);
    // B once the demo has played on from A.
    const a = await position(page);
    await page.waitForFunction(a => Module._kelmori_position() > a + 0.3, hung, a);
    await page.keyboard.press('l');
    await page.waitForFunction(() => document.querySelectorAll('.bar-loop').length === 2, hung);
    assert.deepEqual(await loops(), ['loop A', 'loop B']);
    await page.keyboard.press('l');
    await page.waitForFunction(() => document.querySelectorAll('.bar-loop').length === 0, hung);
  });
  assert.deepEqual(problems, []);
  await close();
});

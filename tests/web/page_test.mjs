// The page in a real headless Chromium: node tests/web/page_test.mjs SITE_DIR
// Every moment is told by what the page shows or reports (its test hook, window.kelmoriTest,
// and its animation frames), never by a sleep: a waitFor's timeout only ends a hung run.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { join } from 'node:path';
import { animationFrames, launch, openPage, serve } from './browser.mjs';
import { recorderFrame } from './recorder_frames.mjs';
import { screenRows } from './screen_reader.mjs';
import { countsPerMusicTick, measuredFrequency, soundRuns, tuneNotes } from './tune.mjs';

const site = process.argv[2] || 'build-web/site';
const hung = { timeout: 180_000 };

let chromium;
let server;
before(async () => {
  chromium = await launch();
  // /gone/ is the site with its .wasm missing.
  server = await serve(site, path => {
    if (!path.startsWith('/gone/')) return path;
    return path === '/gone/kelmori.wasm' ? null : path.slice('/gone'.length);
  });
});
after(async () => {
  await chromium?.close();
  server?.close();
});

// Waits until `condition` holds in the page. The timeout only ends a hung run, which then
// fails naming what it waited for.
async function until(page, condition, ...args) {
  try {
    return await page.waitForFunction(condition, hung, ...args);
  } catch (error) {
    const given = args.length ? ` (given ${args.map(a => JSON.stringify(a)).join(', ')})` : '';
    throw new Error(`waited ${hung.timeout / 1000} s for ${condition}${given}: ${error.message}`);
  }
}

const status = page => page.evaluate(() => kelmoriTest.status());
const frame = page => page.evaluate(() => kelmoriTest.frame());
const fonts = page => page.evaluate(() => [kelmoriTest.font(8), kelmoriTest.font(16)]);
const rows = async page => {
  const [font8, font16] = await fonts(page);
  return screenRows(await frame(page), font8, font16);
};
// The text on view once it holds `line`, looked at once an animation frame.
async function rowsOnceShowing(page, line) {
  for (let frames = 0; frames < 6000; ++frames) {
    const text = await rows(page);
    if (text.includes(line)) return text;
    await animationFrames(page, 1);
  }
  assert.fail(`"${line}" never showed`);
}

async function ready(page, query = '') {
  await page.goto(server.url + query);
  await until(page, () => window.kelmoriTest?.status().phase === 'ready');
}

// Holds the demo at the first page copy at or after `seconds` of its clock.
async function holdAt(page, seconds) {
  await page.evaluate(s => kelmoriTest.holdAt(s), seconds);
  await until(page, () => kelmoriTest.status().held);
  // An animation frame has drawn the held picture on the canvas.
  await animationFrames(page, 2);
}

// The tab hidden or shown, as the page sees it (a headless tab stays visible).
async function setHidden(page, hidden) {
  await page.evaluate(on => {
    Object.defineProperty(document, 'hidden', { configurable: true, get: () => on });
    Object.defineProperty(document, 'visibilityState', {
      configurable: true, get: () => (on ? 'hidden' : 'visible'),
    });
    document.dispatchEvent(new Event('visibilitychange'));
  }, hidden);
}

// The lit part of the canvas as the page shows it: its bounding box in CSS pixels.
async function litBox(page) {
  await page.$eval('#controls', e => { e.hidden = true; });
  const shot = await page.screenshot({ encoding: 'base64' });
  await page.$eval('#controls', e => { e.hidden = false; });
  return page.evaluate(async data => {
    const image = new Image();
    image.src = 'data:image/png;base64,' + data;
    await image.decode();
    const canvas = new OffscreenCanvas(image.width, image.height);
    const context = canvas.getContext('2d');
    context.drawImage(image, 0, 0);
    const { data: rgba } = context.getImageData(0, 0, image.width, image.height);
    let left = image.width, right = -1, top = image.height, bottom = -1;
    for (let y = 0; y < image.height; ++y) {
      for (let x = 0; x < image.width; ++x) {
        const at = (y * image.width + x) * 4;
        if (rgba[at] + rgba[at + 1] + rgba[at + 2] === 0) continue;
        left = Math.min(left, x); right = Math.max(right, x);
        top = Math.min(top, y); bottom = Math.max(bottom, y);
      }
    }
    return { x: left, y: top, w: right - left + 1, h: bottom - top + 1 };
  }, shot);
}

test('before the gesture: a start screen, no sound, no console error, no failed request', async () => {
  const { page, problems, close } = await openPage(chromium.browser);
  await ready(page);
  await animationFrames(page, 10);
  const now = await status(page);
  assert.equal(now.state, 0);
  assert.equal(now.audioState, 'none');
  assert.equal(now.pageCopies, 0);
  assert.match(await page.$eval('#how', e => e.textContent), /Click, tap or press a key/);
  assert.deepEqual(problems, []);
  await close();
});

test('a whole run: title, resize, pause, closing screen with the tune, the end', async t => {
  const { page, problems, close } = await openPage(chromium.browser, 1000, 600);
  await page.evaluateOnNewDocument(() => { window.kelmoriTestCapture = true; });
  await ready(page);
  await page.mouse.click(500, 300);

  await t.test('the click starts the demo with sound', async () => {
    await until(page, () => kelmoriTest.status().pageCopies > 0);
    const now = await status(page);
    assert.equal(now.state, 1);
    assert.equal(now.audioState, 'running');
    assert.ok(await page.$eval('#start', e => e.hidden));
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
    for (const [width, height, box] of [
      [600, 800, { x: 0, y: 175, w: 600, h: 450 }],  // turned upright, as on a phone
      [1280, 960, { x: 0, y: 0, w: 1280, h: 960 }],
      [333, 517, { x: 0, y: 133, w: 333, h: 250 }],
    ]) {
      await page.setViewport({ width, height });
      await animationFrames(page, 3);
      assert.deepEqual(await litBox(page), box, `${width}x${height}`);
    }
    await page.setViewport({ width: 1000, height: 600 });
    await page.evaluate(() => kelmoriTest.release());
  });

  await t.test('the Pause key holds the picture until another key', async () => {
    await until(page, () => kelmoriTest.status().elapsed > 12);
    await page.keyboard.press('Pause');
    await animationFrames(page, 5);
    const copies = (await status(page)).pageCopies;
    const held = await frame(page);
    await animationFrames(page, 30);
    assert.equal((await status(page)).pageCopies, copies);
    assert.deepEqual(await frame(page), held);
    await page.keyboard.press('Space');
    await until(page, c => kelmoriTest.status().pageCopies > c + 10, copies);
  });

  await t.test('a hidden tab holds the demo and its tune, then goes on where it was', async () => {
    await until(page, () => kelmoriTest.status().soundPieces > 60);
    await setHidden(page, true);
    await until(page, () => kelmoriTest.status().audioState === 'suspended');
    const hidden = await status(page);
    await animationFrames(page, 30);
    const later = await status(page);
    assert.equal(later.elapsed, hidden.elapsed);
    assert.equal(later.soundPieces, hidden.soundPieces);
    const shownAt = await page.evaluate(() => performance.now());
    await setHidden(page, false);
    await until(page, e => kelmoriTest.status().elapsed > e, hidden.elapsed);
    const [now, wall] = await page.evaluate(() => [kelmoriTest.status(), performance.now()]);
    assert.equal(now.audioState, 'running');
    // The clock goes on from where it stood: the hidden time is not made up for (the music
    // ticks run a sound lead, at most a few frames, ahead).
    assert.ok(now.elapsed - hidden.elapsed <= (wall - shownAt) / 1000 + 0.15,
              `${now.elapsed - hidden.elapsed} s on after ${(wall - shownAt) / 1000} s`);
  });

  await t.test('the closing screen: the greetings, then the 52 notes at their pitches', async () => {
    await until(page, () => kelmoriTest.status().state === 2);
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
    assert.deepEqual(problems, []);
  });

  await t.test('played again, Esc breaks and the next key ends the program', async () => {
    await page.click('#again');
    await until(page, () => kelmoriTest.status().state === 1 &&
                                     kelmoriTest.status().pageCopies > 10);
    await page.keyboard.press('Escape');
    const text = await rowsOnceShowing(page, '*Break*');
    assert.ok(text.includes('Hit any key to return to system'), text.join('\n'));
    assert.equal((await status(page)).state, 1);
    await page.keyboard.press('KeyX');
    await until(page, () => kelmoriTest.status().state === 2);
    assert.equal((await status(page)).exitCode, 0);
    assert.equal(await page.$eval('#end', e => e.hidden), false);
    assert.deepEqual(problems, []);
  });
  await close();
});

test('touch: a tap starts the demo and is a key, a long press is the break', async () => {
  const { page, problems, close } = await openPage(chromium.browser);
  await page.setViewport({ width: 800, height: 600, hasTouch: true });
  await ready(page);
  await page.touchscreen.tap(400, 300);
  await until(page, () => kelmoriTest.status().pageCopies > 0);
  assert.equal((await status(page)).audioState, 'running');
  await page.keyboard.press('Pause');
  await animationFrames(page, 5);
  const copies = (await status(page)).pageCopies;
  await page.touchscreen.tap(400, 300);
  await until(page, c => kelmoriTest.status().pageCopies > c + 10, copies);
  await page.touchscreen.touchStart(400, 300);
  await rowsOnceShowing(page, '*Break*');
  await page.touchscreen.touchEnd();
  await animationFrames(page, 5);
  assert.equal((await status(page)).state, 1);
  await page.touchscreen.tap(400, 300);
  await until(page, () => kelmoriTest.status().state === 2);
  assert.equal((await status(page)).exitCode, 0);
  assert.deepEqual(problems, []);
  await close();
});

test('?fps=30 draws at most 30 frames a second, not one per refresh; ?mute opens no sound', async () => {
  const { page, problems, close } = await openPage(chromium.browser);
  await ready(page, '?fps=30&mute');
  await page.keyboard.press('Enter');
  await holdAt(page, 2);
  const first = await status(page);
  assert.equal(first.audioState, 'none');  // ?mute: no sound at all
  await page.evaluate(() => kelmoriTest.release());
  await holdAt(page, 3);
  const second = await status(page);
  // Each copy after the first waits for a slot of its own.
  const copies = second.pageCopies - first.pageCopies;
  const seconds = second.elapsed - first.elapsed;
  assert.ok(copies > 0 && copies <= 30 * seconds + 1, `${copies} page copies in ${seconds} s`);
  assert.deepEqual(problems, []);
  await close();
});

test('?t= and the seek keys: the demo from a moment, the next part, paused, back home', async t => {
  const { page, problems, close } = await openPage(chromium.browser);
  await ready(page, '?t=47&mute');
  await page.keyboard.press('Enter');
  const drawnRows = async () => {
    const [font8, font16] = await fonts(page);
    return screenRows(await page.evaluate(() => kelmoriTest.drawn()), font8, font16);
  };
  // The position line once the canvas shows it; never in the demo's own picture.
  async function positionShowing(pattern) {
    for (let frames = 0; frames < 600; ++frames) {
      const line = (await drawnRows()).map(row => row.trim()).find(row => pattern.test(row));
      if (line) {
        assert.ok(!(await rows(page)).some(row => pattern.test(row.trim())));
        return line;
      }
      await animationFrames(page, 1);
    }
    assert.fail(`no position line like ${pattern}`);
  }

  await t.test('?t=47 opens on the cube under its caption', async () => {
    await until(page, () => kelmoriTest.status().pageCopies > 0);
    const first = await status(page);
    assert.ok(first.elapsed >= 47 && first.elapsed < 48, `${first.elapsed} s`);
    const text = await rowsOnceShowing(page, 'Rigtige m\x91nd laver selv deres 3d-motor');
    assert.ok((await status(page)).elapsed < 48);
    assert.ok(text.length > 0);
  });

  await t.test('N goes to the closing screen and says so over the picture', async () => {
    await page.keyboard.press('n');
    assert.match(await positionShowing(/closing screen/), /^\d:\d\d \/ 1:1\d {2}closing screen$/);
    assert.ok((await status(page)).elapsed > 50);
  });

  await t.test('a seek while paused stays paused at the new moment', async () => {
    await page.keyboard.press('Home');
    await positionShowing(/^0:0\d \/ .* title$/);
    await page.keyboard.press('Pause');
    await animationFrames(page, 5);
    // The clock goes on through a pause, as the machine's timer does: 5 s on from where it
    // stood before the key, and no more than the real time the test took between the two.
    const clock = () => page.evaluate(() => [kelmoriTest.status(), performance.now()]);
    const [before, beforeWall] = await clock();
    await page.keyboard.press('ArrowRight');
    await positionShowing(/^0:\d\d \/ .* title$/);
    await animationFrames(page, 5);
    const [paused, pausedWall] = await clock();
    await animationFrames(page, 30);
    const later = await status(page);
    assert.equal(later.pageCopies, paused.pageCopies);
    const moved = paused.elapsed - before.elapsed;
    assert.ok(moved >= 5 - 0.1 && moved <= 5 + (pausedWall - beforeWall) / 1000 + 0.1,
              `${moved} s on after ${(pausedWall - beforeWall) / 1000} s`);
    await page.keyboard.press('Space');
    await until(page, c => kelmoriTest.status().pageCopies > c + 5, paused.pageCopies);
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
  const { page, problems, close } = await openPage(chromium.browser);
  await ready(page, '?t=69&mute');
  await page.keyboard.press('Enter');
  await until(page, () => kelmoriTest.status().state === 2);
  await page.keyboard.press('ArrowLeft');
  await until(page, () => kelmoriTest.status().state === 1);
  const back = (await status(page)).elapsed;
  assert.ok(back >= 64 && back < 66, `${back} s`);
  await until(page, () => kelmoriTest.status().state === 2);
  await page.keyboard.press('Enter');
  await until(page, () => kelmoriTest.status().state === 1);
  const again = (await status(page)).elapsed;
  assert.ok(again >= 69 && again < 70, `${again} s`);
  assert.deepEqual(problems, []);
  await close();
});

test('bad query values: one line each on the start screen, shown as text', async () => {
  const { page, problems, close } = await openPage(chromium.browser);
  await ready(page, '?fps=fast&volume=50&zoom=2&speaker=loud&%3Cimg%20src%3Dx%3E=1&t=99');
  const lines = await page.$$eval('#notices li', items => items.map(item => item.textContent));
  const moment = lines.pop();
  assert.deepEqual(lines, [
    "fps=fast: fps needs a whole number from 1 to 1000, or max, not 'fast'; the default is used",
    "unknown parameter 'zoom' ignored (the page knows fps, mute, volume, speaker and t)",
    "speaker=loud: speaker needs small or raw, not 'loud'; the default is used",
    "unknown parameter '<img src=x>' ignored (the page knows fps, mute, volume, speaker and t)",
  ]);
  assert.match(moment, /^t=99: t needs a moment in seconds .* which lasts \d+\.\d\d s when started at this time of day, not '99'; the start is used$/);
  // The demo starts from its start.
  await page.keyboard.press('Enter');
  await until(page, () => kelmoriTest.status().pageCopies > 0);
  assert.ok((await status(page)).elapsed < 10);
  assert.equal(await page.$$eval('#notices img', images => images.length), 0);
  assert.deepEqual(problems, []);
  await close();
});

test('without Web Audio and OffscreenCanvas: silent, says so, drawn on the main thread', async () => {
  const { page, problems, close } = await openPage(chromium.browser);
  await page.evaluateOnNewDocument(() => {
    delete window.AudioContext;
    delete window.webkitAudioContext;
    delete HTMLCanvasElement.prototype.transferControlToOffscreen;
  });
  await ready(page);
  await page.keyboard.press('Enter');
  await holdAt(page, 4.5);
  assert.match(await page.$eval('#notices', e => e.textContent), /no Web Audio: the demo plays silently/);
  assert.deepEqual(await litBox(page), { x: 0, y: 0, w: 800, h: 600 });
  assert.deepEqual(problems, []);
  await close();
});

test('a missing .wasm: a clear message on the page', async () => {
  const { page, problems, close } = await openPage(chromium.browser);
  await page.goto(server.url + 'gone/');
  await until(page, () => window.kelmoriTest?.status().phase === 'failed');
  assert.equal(await page.$eval('#how', e => e.textContent),
               'The demo could not be loaded: kelmori.wasm (HTTP 404).');
  assert.ok(problems.every(problem => problem.includes('kelmori.wasm') || problem.includes('404')),
            problems.join('\n'));
  await close();
});

// ---- The timeline bar ------------------------------------------------------------------------

// The page with its clock of the day at noon, as the recorder's --start-time 12:00:00 has it.
async function atNoon(width = 800, height = 700) {
  const opened = await openPage(chromium.browser, width, height);
  await opened.page.emulateTimezone('UTC');
  await opened.page.evaluateOnNewDocument(() => { Date.now = () => Date.UTC(2026, 11, 25, 12); });
  return opened;
}
const recorder = join(site, '..', 'kelmori-node.js');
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
// it (the demo is paused there).
async function showsRecorderFrame(page, seconds) {
  const expected = recorderFrame(recorder, seconds, '12:00:00');
  let shown = null;
  for (let frames = 0; frames < 120; ++frames) {
    shown = await frame(page);
    if (shown && shown.pixels.every((p, i) => p === expected.pixels[i])) break;
    await animationFrames(page, 1);
  }
  const differing = shown.pixels.filter((p, i) => p !== expected.pixels[i]).length;
  assert.equal(differing, 0, `${differing} pixels differ from the recorder's at ${seconds} s`);
  await animationFrames(page, 5);
  assert.deepEqual((await frame(page)).pixels, expected.pixels);
}

test('the timeline bar: clicks and drags go to the recorder\'s frames, the slider\'s keys', async t => {
  const { page, problems, close } = await atNoon();
  await ready(page, '?mute');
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
    await page.keyboard.press('Space');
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
    await page.keyboard.press('Space');
    await until(page, () => kelmoriTest.status().state === 2);
  });
  assert.deepEqual(problems, []);
  await close();
});

test('the timeline bar over the picture is hidden 3 s after the last pointer move', async () => {
  const { page, problems, close } = await openPage(chromium.browser, 800, 600);
  await ready(page, '?mute');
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
  const { page, problems, close } = await openPage(chromium.browser, 1000, 600);
  await page.setViewport({ width: 1000, height: 600, hasTouch: true });
  await ready(page, '?mute');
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

// SPDX-License-Identifier: MIT
// The monitor looks on the page (KELMORI_BROWSER: chromium or firefox): drawn in WebGL, the
// frame on the canvas is the recorder's frame of the same look and size, and a mono look's
// afterglow the software look's, refresh by refresh; without WebGL the 2D canvas shows sharp
// and the mono looks' colours, crt said once; the look button.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';
import { animationFrames, openPage, shareBrowserAndSite, siteDir } from './browser.mjs';
import {
  armHold, clickControl, holdAt, holdNow, hung, newestDrawn, ready, screenshotPixels, status,
  whenHeld,
} from './page_hooks.mjs';
import { decodePng } from './png.mjs';

let browser;
let server;
shareBrowserAndSite((launched, served) => {
  browser = launched;
  server = served;
});

const recorder = join(siteDir, '..', 'kelmori-node.js');
// Built beside it by make test-web.
const afterglow = join(siteDir, '..', 'kelmori-look-afterglow.js');

// The recorder's RGB picture of `seconds` with `look` at `width` x `height`, run at noon.
function recorderLook(seconds, look, width, height) {
  const folder = mkdtempSync(join(tmpdir(), 'kelmori-look-'));
  try {
    const file = join(folder, 'frame.png');
    execFileSync(process.execPath, [recorder, '--record', file, '--at', seconds.toFixed(7),
                                    '--size', `${width}x${height}`, '--look', look,
                                    '--start-time', '12:00:00', '--quiet']);
    return decodePng(readFileSync(file));
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

// The page at noon, as the recorder's --start-time 12:00:00 has it; `webgl` false takes
// WebGL 2 away from it.
async function openAtNoon(width, height, { webgl = true } = {}) {
  const opened = await openPage(browser.browser, width, height);
  await opened.page.evaluateOnNewDocument(webgl => {
    const load = new Date();
    load.setHours(12, 0, 0, 0);
    const fixed = load.getTime();
    Date.now = () => fixed;
    if (!webgl) delete window.WebGL2RenderingContext;
  }, webgl);
  return opened;
}

// The largest difference of any channel of any pixel between the screen (the controls out of
// the way) and `expected`, and where it is.
async function largestDifference(page, expected) {
  await page.$eval('#controls', e => { e.hidden = true; });
  const shown = await screenshotPixels(page);
  await page.$eval('#controls', e => { e.hidden = false; });
  assert.equal(shown.width, expected.width);
  let largest = 0, at = 0;
  for (let i = 0; i < shown.rgba.length; i += 4) {
    for (let c = 0; c < 3; ++c) {
      const d = Math.abs(shown.rgba[i + c] - expected.rgba[i + c]);
      if (d > largest) { largest = d; at = i / 4; }
    }
  }
  return { largest, x: at % shown.width, y: Math.floor(at / shown.width) };
}

// The screen's largest difference from `expected` once the canvas has the program's newest
// picture, looked at again for a while where it is more than 2 levels: the screen may show
// the canvas's newest picture a few frames later (Firefox on a busy machine), and the
// closing screen, which is not held, is the greetings standing still only after a while.
async function shownDifference(page, expected, drawn = {}) {
  const deadline = Date.now() + 20_000;
  let found;
  do {
    await newestDrawn(page, drawn);
    found = await largestDifference(page, expected);
  } while (found.largest > 2 && Date.now() < deadline);
  return found;
}

// The screen at `seconds` is within 2 levels of the recorder's frame of `look`.
async function showsRecorderLook(page, seconds, look, width, height) {
  const found = await shownDifference(page, recorderLook(seconds, look, width, height));
  assert.ok(found.largest <= 2,
            `${look} at ${seconds} s: ${found.largest} levels off at ${found.x},${found.y}`);
}

const lookName = page => page.$eval('#look-name', e => e.textContent);
const notices = page => page.$$eval('#notices li', items => items.map(item => item.textContent));

// The title (320x200, double-scanned to 400 lines) with scan lines at 2.4 output lines a scan
// line and the mask and the blur at full strength; the closing screen (640x480, a scan line a
// row) at 2.25, where the look is drawn weakly; and at 2 lines, where there are too few for a
// scan line and the mono look is its palette on the 2D canvas. Each on a still picture.
test('WebGL: the frame of each look is the recorder\'s of the same look and size', async t => {
  const cases = [
    { look: 'crt', seconds: 4.5, width: 1280, height: 960 },
    { look: 'crt', seconds: 60, width: 1440, height: 1080 },
    { look: 'amber', seconds: 60, width: 1440, height: 1080 },
    { look: 'green', seconds: 60, width: 1280, height: 960 },
  ];
  for (const { look, seconds, width, height } of cases) {
    await t.test(`${look} at ${seconds} s, ${width}x${height}`, async () => {
      const { page, problems, close } = await openAtNoon(width, height);
      await ready(page, `${server.url}?look=${look}&mute&t=${seconds}`);
      assert.equal(await page.evaluate(() => Module.page.webgl()), true, 'WebGL 2 here');
      // The title is held at its page copy; the closing screen, whose greetings stand still
      // from 58 s to the end while the tune plays with no page copy to hold at, is held where
      // it stands, so that a slow look at it cannot outlast the run.
      const atPageCopy = seconds < 50;
      if (atPageCopy) await armHold(page, seconds);
      await page.keyboard.press('Enter');
      if (atPageCopy) await whenHeld(page);
      else await holdNow(page);
      await showsRecorderLook(page, seconds, look, width, height);
      assert.equal(await lookName(page), `Look: ${look}`);
      assert.deepEqual(await notices(page), []);
      assert.deepEqual(problems, []);
      await close();
    });
  }
});

// Without WebGL 2, ?look=crt is said once and sharp shown; the C key passes crt by.
test('without WebGL: crt said once, sharp shown, and C passes crt by', async () => {
  const { page, problems, close } = await openAtNoon(800, 600, { webgl: false });
  await ready(page, `${server.url}?look=crt&mute`);
  assert.deepEqual(await notices(page), [
    'look=crt draws scan lines, which this page\'s 2D canvas does not; it shows look=green, ' +
    'amber or white, and sharp is used']);
  await page.keyboard.press('Enter');
  await holdAt(page, 4.5);
  // The sharp picture: the recorder's frame without a look, scaled by the 2D canvas.
  await showsRecorderLook(page, 4.5, 'sharp', 800, 600);
  assert.equal(await lookName(page), 'Look: sharp');
  await page.keyboard.press('c');
  await page.waitForFunction(() => document.getElementById('look-name').textContent === 'Look: green', hung);
  assert.deepEqual(problems, []);
  await close();
});

// The button: reached by Tab, named by the look it shows, worked by Enter and by a click, and
// each look it turns to drawn (crt in WebGL, then the mono looks, then sharp again).
test('the look button: its name, the keyboard and a click, each look drawn', async () => {
  const width = 1280, height = 960;
  const { page, problems, close } = await openAtNoon(width, height);
  await ready(page, `${server.url}?mute`);
  await page.keyboard.press('Enter');
  await holdAt(page, 4.5);
  assert.equal(await lookName(page), 'Look: sharp');
  let tabs = 0;
  while (await page.evaluate(() => document.activeElement?.id) !== 'look' && tabs++ < 10) {
    await page.keyboard.press('Tab');
  }
  assert.equal(await page.evaluate(() => document.activeElement.id), 'look', 'Tab reaches it');
  assert.equal(await page.$eval('#look', e => e.getAttribute('type')), 'button');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => document.getElementById('look-name').textContent === 'Look: crt', hung);
  await showsRecorderLook(page, 4.5, 'crt', width, height);
  for (const look of ['green', 'amber', 'white', 'sharp']) {
    await clickControl(page, '#look');
    await page.waitForFunction(look => document.getElementById('look-name').textContent === `Look: ${look}`,
                               hung, look);
    if (look !== 'sharp') await showsRecorderLook(page, 4.5, look, width, height);
  }
  assert.equal((await status(page)).phase, 'running');
  assert.deepEqual(problems, []);
  await close();
});

// The software look's afterglow (LookScaler for a host that draws once a refresh): for each
// of `pages` ([indices, refreshes]) that many refreshes in turn, each as { width, height,
// rgba } and whether some glow is left for the next.
function softwareAfterglow(look, pages, width, height) {
  const folder = mkdtempSync(join(tmpdir(), 'kelmori-glow-'));
  try {
    const out = join(folder, 'refreshes.rgba');
    const given = pages.map(([indices, refreshes], n) => {
      const file = join(folder, `page-${n}`);
      writeFileSync(file, Uint8Array.from(indices));
      return `${file}:${refreshes}`;
    });
    const lines = execFileSync(process.execPath, [afterglow, look, '320x200', `${width}x${height}`,
                                                  out, ...given], { encoding: 'utf8' }).trim().split('\n');
    const all = readFileSync(out);
    const size = width * height * 4;
    return lines.map((line, n) => ({
      width, height, rgba: all.subarray(n * size, (n + 1) * size), glowing: line === 'glowing',
    }));
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

// A mono look's afterglow against the software look's, refresh by refresh, as the window's
// shader test has it: on the held title a bright page of white and light grey bars, then one
// where most of it went dark, handed to the drawer as the program hands its pictures, the
// test stepping the refreshes; then at the animation frames again, the drawer draws the fade
// of a change by itself and stops once it is gone.
test('the mono looks\' afterglow: each refresh of the fade as the software look\'s, none drawn once it is gone', async t => {
  const bright = Array.from({ length: 320 * 200 }, (_, i) => ((i % 320) >> 3) % 2 === 0 ? 15 : 7);
  const dark = Array.from({ length: 320 * 200 }, (_, i) => (Math.floor(i / 320) % 50 < 5 ? 14 : 0));
  for (const { look, width, height } of [{ look: 'green', width: 800, height: 600 },
                                         { look: 'amber', width: 1280, height: 960 }]) {
    await t.test(`${look} at ${width}x${height}`, async () => {
      const { page, problems, close } = await openAtNoon(width, height);
      await ready(page, `${server.url}?look=${look}&mute`);
      await page.keyboard.press('Enter');
      await holdAt(page, 4.5);
      const title = await page.evaluate(() => kelmoriTest.drawn().pixels);
      const fade = 20;
      const want = softwareAfterglow(look, [[title, 1], [bright, 1], [dark, fade]], width, height);
      const [, brightWant, ...darkWant] = want;
      const settled = softwareAfterglow(look, [[dark, 1]], width, height)[0];
      assert.ok(darkWant[0].glowing && Buffer.compare(darkWant[0].rgba, settled.rgba) !== 0,
                'the bright page leaves an afterglow to see');
      assert.equal((await page.evaluate(() => kelmoriTest.step(true))).glowing, false,
                   'the held title drawn, its glow gone');
      const refreshed = async (what, expected) => {
        const state = await page.evaluate(() => kelmoriTest.refresh());
        const found = await shownDifference(page, expected, { settled: false });
        assert.ok(found.largest <= 2,
                  `${what}: ${found.largest} levels off the software look's at ${found.x},${found.y}`);
        return state;
      };

      await page.evaluate(pixels => kelmoriTest.show(pixels), bright);
      await refreshed('the bright page', brightWant);
      await page.evaluate(pixels => kelmoriTest.show(pixels), dark);
      let state;
      let refresh = 0;
      do {
        state = await refreshed(`refresh ${refresh + 1} of the dark page`, darkWant[refresh]);
      } while (state.glowing && ++refresh < fade);
      assert.ok(refresh < fade, `still drawing ${fade} refreshes after the change`);
      assert.equal(darkWant[refresh].glowing, false, 'the glow is gone in software too');

      // At the animation frames: the fade of a change, then no more refreshes.
      await page.evaluate(() => kelmoriTest.step(false));
      const fadeRefreshes = [];
      for (const pixels of [bright, dark]) {
        const from = (await page.evaluate(() => kelmoriTest.drawerState())).refreshes;
        await page.evaluate(pixels => kelmoriTest.show(pixels), pixels);
        await newestDrawn(page);
        fadeRefreshes.push((await page.evaluate(() => kelmoriTest.drawerState())).refreshes - from);
      }
      assert.deepEqual(fadeRefreshes, [refresh + 1, refresh + 1],
                       'a change drawn as many refreshes by the animation frames as in steps');
      const found = await shownDifference(page, settled);
      assert.ok(found.largest <= 2, `the glow gone: ${found.largest} levels off at ${found.x},${found.y}`);
      const { refreshes } = await page.evaluate(() => kelmoriTest.drawerState());
      await animationFrames(page, 10);
      assert.equal((await page.evaluate(() => kelmoriTest.drawerState())).refreshes, refreshes,
                   'no refresh drawn with no glow left');
      assert.deepEqual(problems, []);
      await close();
    });
  }
});

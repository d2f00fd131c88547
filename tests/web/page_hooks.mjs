// SPDX-License-Identifier: MIT
// What the page's tests ask of it, through its test hook (window.kelmoriTest) and its DOM.
// Every moment is told by what the page shows or reports and by its animation frames, never
// by a sleep: a waitFor's timeout only ends a hung run.
import assert from 'node:assert/strict';
import { animationFrames, hungMs } from './browser.mjs';
import { decodePng } from './png.mjs';
import { screenRows } from './screen_reader.mjs';

export const hung = { timeout: hungMs };

// Waits until `condition` holds in the page. The timeout only ends a hung run, which then
// fails naming what it waited for.
export async function until(page, condition, ...args) {
  try {
    return await page.waitForFunction(condition, hung, ...args);
  } catch (error) {
    const given = args.length ? ` (given ${args.map(a => JSON.stringify(a)).join(', ')})` : '';
    throw new Error(`waited ${hung.timeout / 1000} s for ${condition}${given}: ${error.message}`);
  }
}

export const status = page => page.evaluate(() => kelmoriTest.status());
export const frame = page => page.evaluate(() => kelmoriTest.frame());
export const fonts = page => page.evaluate(() => [kelmoriTest.font(8), kelmoriTest.font(16)]);

// The screen reader, run in the page (a picture is too large to fetch at every frame):
// window.kelmoriRows(picture) gives its rows of text.
async function withReader(page) {
  await page.evaluate(source => {
    if (window.kelmoriRows) return;
    // eslint-disable-next-line no-eval
    const read = eval(`(${source})`);
    const [font8, font16] = [kelmoriTest.font(8), kelmoriTest.font(16)];
    window.kelmoriRows = picture => (picture ? read(picture, font8, font16) : []);
  }, screenRows.toString());
}

// The text on the demo's newest picture (or, `drawn`, on the canvas, with what the page drew
// over it), row by row.
export async function rows(page, which = 'frame') {
  await withReader(page);
  return page.evaluate(which => kelmoriRows(kelmoriTest[which]()), which);
}

// The rows once one of them matches `pattern` (a RegExp, or a string for the whole row),
// looked at in every animation frame.
export async function rowsOnceShowing(page, pattern, which = 'frame') {
  await withReader(page);
  const [source, flags] = pattern instanceof RegExp
    ? [pattern.source, pattern.flags]
    : [`^${pattern.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}$`, ''];
  const found = await page.waitForFunction((source, flags, which) => {
    const wanted = new RegExp(source, flags);
    const text = kelmoriRows(kelmoriTest[which]());
    return text.some(row => wanted.test(row.trim())) && text;
  }, { polling: 'raf', ...hung }, source, flags, which);
  return found.jsonValue();
}

export async function ready(page, url) {
  await page.goto(url);
  await page.waitForFunction(() => window.kelmoriTest?.status().phase === 'ready', hung);
}

// Waits until the drawer has drawn the newest picture the program handed it (and, `settled`,
// a mono look's afterglow has faded from it), and two animation frames have put it on the
// page. The program hands its pictures in its animation frames, which run before those the
// test asks for: after one, what the program has at this moment has been handed.
export async function newestDrawn(page, { settled = true } = {}) {
  await animationFrames(page, 1);
  await page.waitForFunction(settled => {
    const { pictures, onCanvas, glowing } = kelmoriTest.status();
    return pictures > 0 && onCanvas === pictures && !(settled && glowing);
  }, hung, settled);
  await animationFrames(page, 2);
}

// Holds the demo at the first page copy at or after `seconds` of its clock, drawn on the
// canvas.
export async function holdAt(page, seconds) {
  await armHold(page, seconds);
  await whenHeld(page);
}

// The two halves of holdAt, for a run that starts at `seconds` (?t=): armed before the run
// starts, the hold takes that very moment, not whichever later one the clock has reached by
// the time a busy machine has the hold set.
export const armHold = (page, seconds) => page.evaluate(s => kelmoriTest.holdAt(s), seconds);

// Holds the demo at once, wherever its clock stands.
export async function holdNow(page) {
  await page.evaluate(() => kelmoriTest.holdNow());
  await whenHeld(page);
}

export async function whenHeld(page) {
  await page.waitForFunction(() => kelmoriTest.status().held, hung);
  await newestDrawn(page);
}

export const release = page => page.evaluate(() => kelmoriTest.release());

// Clicks a control as a hand does: the pointer moves onto it, which shows the bar (faded out
// 2 s after the last movement, when a click where it lay goes to the picture), and rests
// there, which keeps it shown, as it clicks.
export async function clickControl(page, selector) {
  await page.mouse.move(0, 0);
  await page.hover(selector);
  await page.waitForFunction(() => document.getElementById('controls').dataset.shown === 'true', hung);
  await page.click(selector);
}

// The tab hidden or shown, as the page sees it (a headless tab stays visible).
export async function setHidden(page, hidden) {
  await page.evaluate(on => {
    Object.defineProperty(document, 'hidden', { configurable: true, get: () => on });
    Object.defineProperty(document, 'visibilityState', {
      configurable: true, get: () => (on ? 'hidden' : 'visible'),
    });
    document.dispatchEvent(new Event('visibilitychange'));
  }, hidden);
}

// A screenshot's pixels, as { width, height, rgba }.
export async function screenshotPixels(page) {
  return decodePng(await page.screenshot());
}

// The lit part of the page with the controls out of the way: its bounding box in CSS pixels.
export async function litBox(page) {
  await page.$eval('#controls', e => { e.hidden = true; });
  const { width, height, rgba } = await screenshotPixels(page);
  await page.$eval('#controls', e => { e.hidden = false; });
  let left = width, right = -1, top = height, bottom = -1;
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) {
      const at = (y * width + x) * 4;
      if (rgba[at] + rgba[at + 1] + rgba[at + 2] === 0) continue;
      left = Math.min(left, x); right = Math.max(right, x);
      top = Math.min(top, y); bottom = Math.max(bottom, y);
    }
  }
  return { x: left, y: top, w: right - left + 1, h: bottom - top + 1 };
}

// The canvas's place on the page, in CSS pixels.
export const canvasBox = page => page.$eval('#screen', e => {
  const { x, y, width, height } = e.getBoundingClientRect();
  return { x, y, w: width, h: height };
});

// The live region's lines so far.
export const announced = page => page.evaluate(() => kelmoriTest.announced());

// Waits until the live region has said `line` (after `after` lines).
export async function announcedOnce(page, line, after = 0) {
  await page.waitForFunction((l, a) => kelmoriTest.announced().slice(a).includes(l), hung, line,
                             after);
}

// SPDX-License-Identifier: MIT
// The page as it loads and in each of its states (KELMORI_BROWSER: chromium or firefox):
// nothing on view moves as it loads (Chromium's layout shifts, and in both engines every
// frame's places of what shows), the start screen clear of the controls, and axe-core's rules
// with no violation on the start screen, playing, paused and after the end.
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { test } from 'node:test';
import { chromium, openPage, shareBrowserAndSite } from './browser.mjs';
import { hung, ready } from './page_hooks.mjs';

let browser;
let server;
shareBrowserAndSite((launched, served) => {
  browser = launched;
  server = served;
});

const viewports = [[1280, 800], [800, 600], [390, 844], [844, 390]];

// From the document's start: the layout shifts the page makes by itself (not after input),
// and at every animation frame the places of what the start screen and the controls show.
function watchPlaces() {
  window.shifted = 0;
  window.moved = [];
  if (PerformanceObserver.supportedEntryTypes?.includes('layout-shift')) {
    new PerformanceObserver(list => {
      for (const entry of list.getEntries()) {
        if (entry.hadRecentInput) continue;
        window.shifted += entry.value;
        for (const source of entry.sources) {
          const node = source.node;
          window.moved.push(`${node?.id || node?.nodeName}: ${JSON.stringify(source.previousRect)} to ${JSON.stringify(source.currentRect)}`);
        }
      }
    }).observe({ type: 'layout-shift', buffered: true });
  }
  const last = new Map();
  const look = () => {
    for (const e of document.querySelectorAll('#start > *, #controls, #controls button')) {
      if (e.checkVisibility && !e.checkVisibility({ visibilityProperty: true })) continue;
      const { x, y, width, height } = e.getBoundingClientRect();
      const place = [x, y, width, height].map(Math.round).join();
      const key = e.id || e.tagName;
      if (last.has(key) && last.get(key) !== place) window.moved.push(`${key}: ${last.get(key)} to ${place}`);
      last.set(key, place);
    }
    if (window.kelmoriTest?.status().phase !== 'ready') requestAnimationFrame(look);
  };
  requestAnimationFrame(look);
}

// Each viewport, then a phone's touch screen (Chromium: BiDi has none to emulate), a run that
// starts at a moment (?t=47), whose picture the program places as the page loads, and the
// speed button's widest name, which the program sets as the page loads.
const loads = [...viewports.map(([width, height]) => ({ width, height, query: '' })),
               { width: 390, height: 844, query: '', phone: true },
               { width: 1280, height: 800, query: '?t=47' },
               { width: 844, height: 390, query: '?speed=0.25' }];
for (const { width, height, query, phone } of loads) {
  test(`${width}x${height}${phone ? ', a phone' : ''}${query}: nothing moves as the page loads, the start screen clear of the controls`, async t => {
    if (phone && !chromium) {
      t.skip('Firefox over WebDriver BiDi has no touch screen to emulate');
      return;
    }
    const { page, problems, close } = await openPage(browser.browser, width, height);
    if (phone) await page.setViewport({ width, height, hasTouch: true, isMobile: true });
    await page.evaluateOnNewDocument(watchPlaces);
    await ready(page, server.url + query);
    const { shifted, moved } = await page.evaluate(() => ({ shifted, moved }));
    assert.deepEqual(moved, []);
    if (chromium) assert.equal(shifted, 0);
    const boxes = await page.$$eval('#start > :not([hidden]), #start li, #controls', elements =>
      elements.map(e => ({ id: e.id || e.textContent.slice(0, 20), ...e.getBoundingClientRect().toJSON() })));
    const bar = boxes.pop();
    for (const box of boxes) {
      const apart = box.right <= bar.left || box.left >= bar.right || box.bottom <= bar.top ||
                    box.top >= bar.bottom;
      assert.ok(apart, `${box.id} runs under the controls: ${JSON.stringify([box, bar])}`);
    }
    assert.deepEqual(problems, []);
    await close();
  });
}

const axeSource = createRequire(import.meta.url).resolve('axe-core/axe.min.js');

for (const [width, height] of viewports) {
  test(`${width}x${height}: axe finds no violation on the start screen, playing, paused, after the end`, async () => {
    const { page, problems, close } = await openPage(browser.browser, width, height);
    const violations = async state => {
      if (!(await page.evaluate(() => typeof axe === 'object'))) await page.addScriptTag({ path: axeSource });
      const found = await page.evaluate(async () => (await axe.run(document, { resultTypes: ['violations'] }))
        .violations.map(v => `${v.id}: ${v.nodes.map(node => node.target.join(' ')).join(', ')}`));
      assert.deepEqual(found, [], state);
    };
    // The closing screen: the end comes a few seconds after the start.
    await ready(page, server.url + '?t=62&mute');
    await violations('the start screen');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => kelmoriTest.status().elapsed > 62.5, hung);
    await violations('playing');
    await page.keyboard.press('Pause');
    await page.waitForFunction(() => !document.getElementById('paused-sign').hidden, hung);
    await violations('paused');
    await page.keyboard.press('KeyA');
    await page.waitForFunction(() => kelmoriTest.status().phase === 'ended', hung);
    await violations('after the end');
    assert.deepEqual(problems, []);
    await close();
  });
}

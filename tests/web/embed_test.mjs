// SPDX-License-Identifier: MIT
// The page in a frame of another site's page (KELMORI_BROWSER: chromium or firefox): ?embed's
// layout, the parent's commands and the page's events, the start without a gesture in the
// frame and its first tap, and a frame without full screen, whose start screen offers none.
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';
import { chromium, openPage, serve, shareBrowserAndSite } from './browser.mjs';
import { hung } from './page_hooks.mjs';

let browser;
let server;
shareBrowserAndSite((launched, served) => {
  browser = launched;
  server = served;
});

// Another site (localhost, where the page is at 127.0.0.1) with a page that holds the demo in
// frames `frames` ({ id, query, allow }), keeps every message they post with its moment, and
// sends what the test asks (window.send).
async function parentSite(t, frames) {
  const dir = mkdtempSync(join(tmpdir(), 'kelmori-parent-'));
  t.after(() => rmSync(dir, { recursive: true, force: true }));
  const site = new URL(server.url);
  const tags = frames.map(({ id, query, allow }) =>
    `<iframe id="${id}" src="${site.origin}/${query}" width="640" height="480" ${allow ? `allow="${allow}"` : ''}></iframe>`);
  writeFileSync(join(dir, 'parent.html'), `<!doctype html><title>parent</title><link rel="icon" href="data:,">
<script>
window.got = [];
addEventListener('message', event => got.push({
  from: [...document.querySelectorAll('iframe')].find(f => f.contentWindow === event.source)?.id,
  at: performance.now(), data: event.data }));
window.send = (id, data) => document.getElementById(id).contentWindow.postMessage(data, '*');
</script>
${tags.join('\n')}`);
  const parent = await serve(dir);
  t.after(() => parent.close());
  return `http://localhost:${new URL(parent.url).port}/parent.html`;
}

const events = (page, name, from = 'demo') =>
  page.evaluate((name, from) => got.filter(m => m.from === from && m.data?.kelmori === name), name, from);
const untilEvent = (page, name, count = 1, from = 'demo') =>
  page.waitForFunction((name, count, from) => got.filter(m => m.from === from && m.data?.kelmori === name).length >= count,
                       hung, name, count, from);
// Whatever puppeteer runs in a frame counts as a gesture there: the frame is looked into only
// once the parent has started the demo.
const frameOf = (page, query) => page.frames().find(frame => frame.url().endsWith(`/${query}`));

test('in a cross-site frame: the parent plays, pauses, seeks and mutes it, and hears what it does', async t => {
  // Without autoplay allowed the frame has the sound only after a gesture of its own.
  const url = await parentSite(t, [{ id: 'demo', query: '?embed&t=50', allow: 'fullscreen' }]);
  const { page, problems, close } = await openPage(browser.browser, 900, 600);
  await page.goto(url);
  await untilEvent(page, 'ready');
  const frame = frameOf(page, '?embed&t=50');
  const status = () => frame.evaluate(() => kelmoriTest.status());

  // What is not a command does nothing, nor do commands before the start but Play.
  for (const data of [null, 'play', 7, [], { kelmori: 'start' }, { kelmori: 'seek' }, { kelmori: 'seek', t: '47' },
                      { kelmori: 'seek', t: -1 }, { kelmori: 'seek', t: Infinity }, { play: true },
                      { kelmori: 'pause' }, { kelmori: 'seek', t: 10 }]) {
    await page.evaluate(data => send('demo', data), data);
  }

  // Play: the demo starts with no gesture in the frame, from ?t=.
  await page.evaluate(() => send('demo', { kelmori: 'play' }));
  await untilEvent(page, 'play');
  const [play] = await events(page, 'play');
  assert.ok(play.data.t >= 50 && play.data.t < 51, JSON.stringify(play));
  await untilEvent(page, 'part');
  assert.deepEqual((await events(page, 'part'))[0].data.part, 'cube');
  assert.deepEqual((await page.evaluate(() => got)).map(m => m.data.kelmori).slice(0, 2), ['ready', 'play']);
  // Where the browser holds the sound for a gesture in the frame, a sign says so, and the
  // first tap turns it on, and is no key of the demo's.
  const held = (await status()).audioState !== 'running';
  assert.equal(await frame.$eval('#sound-sign', e => !e.hidden), held);
  // Chromium, as the tests launch it, holds sound until a gesture in the frame.
  if (chromium) assert.equal(held, true);
  if (held) {
    const box = await (await page.$('#demo')).boundingBox();
    await page.mouse.click(box.x + box.width / 2, box.y + 100);
    await frame.waitForFunction(() => kelmoriTest.status().audioState === 'running', hung);
    assert.equal(await frame.$eval('#sound-sign', e => e.hidden), true);
    assert.equal((await status()).demoKeys, 0);
  }

  // From here each time event's moment as the frame sends it (its delivery to the parent may
  // be late on a busy machine, and bunch): the moment of the frame's clock it was sent at, as
  // the frame read it (a clock read again here could come a few ms late on a busy machine).
  await frame.evaluate(() => {
    window.timesSent = [];
    const tell = KelmoriParent.prototype.tell;
    KelmoriParent.prototype.tell = function (name, fields) {
      if (name === 'time') timesSent.push(this.lastTime);
      return tell.call(this, name, fields);
    };
  });
  // A message of the frame's own is none of the parent's: the demo plays on.
  const timesBefore = (await events(page, 'time')).length;
  await frame.evaluate(() => postMessage({ kelmori: 'pause' }, '*'));
  await untilEvent(page, 'time', timesBefore + 2);
  assert.equal((await events(page, 'pause')).length, 0);

  // Pause, a seek while paused to the other part of the two, play again.
  await page.evaluate(() => send('demo', { kelmori: 'pause' }));
  await untilEvent(page, 'pause');
  const parts = (await events(page, 'part')).length;
  const [to, part] = (await events(page, 'part')).pop().data.part === 'cube' ? [63.5, 'closing screen'] : [50.5, 'cube'];
  await page.evaluate(to => send('demo', { kelmori: 'seek', t: to }), to);
  await untilEvent(page, 'part', parts + 1);
  const arrived = (await events(page, 'part')).pop();
  assert.equal(arrived.data.part, part);
  assert.ok(Math.abs(arrived.data.t - to) < 0.05, JSON.stringify(arrived));
  assert.equal(await frame.$eval('#paused-sign', e => e.hidden), false);
  await page.evaluate(() => send('demo', { kelmori: 'play' }));
  await untilEvent(page, 'play', 2);
  for (const [command, muted] of [['mute', true], ['unmute', false]]) {
    await page.evaluate(command => send('demo', { kelmori: command }), command);
    await frame.waitForFunction(muted => kelmoriTest.status().muted === muted, hung, muted);
  }

  // The end; while it played, its time at most four times a second.
  await untilEvent(page, 'ended');
  const times = await events(page, 'time');
  assert.ok(times.length >= 4, JSON.stringify(times));
  const sent = await frame.evaluate(() => timesSent);
  const gaps = sent.slice(1).map((at, i) => at - sent[i]);
  assert.ok(gaps.length >= 3 && gaps.every(gap => gap >= 249), `time events closer than 250 ms: ${gaps}`);
  assert.deepEqual(problems, []);
  await close();
});

test('?embed in a frame: the title, Start and the controls; a frame without full screen offers none', async t => {
  const url = await parentSite(t, [{ id: 'embedded', query: '?embed', allow: 'autoplay; fullscreen' },
                                   { id: 'plain', query: '', allow: '' }]);
  const { page, problems, close } = await openPage(browser.browser, 1400, 600);
  await page.goto(url);
  await untilEvent(page, 'ready', 1, 'embedded');
  await untilEvent(page, 'ready', 1, 'plain');
  const shown = async (frame, selectors) => {
    const found = [];
    for (const selector of selectors) found.push(await frame.$eval(selector, e => e.checkVisibility()));
    return found;
  };
  const embedded = frameOf(page, '?embed');
  assert.deepEqual(await shown(embedded, ['#start-button', '#controls', '#fullscreen', '#keys', '#how']),
                   [true, true, true, false, false]);
  const plain = frameOf(page, '');
  assert.equal(await plain.evaluate(() => document.fullscreenEnabled), false);
  assert.deepEqual(await shown(plain, ['#start-button', '#keys', '#fullscreen-keys', '#fullscreen']),
                   [true, true, false, false]);
  assert.doesNotMatch(await plain.$eval('#start', e => e.innerText), /full screen/i);
  assert.deepEqual(problems, []);
  await close();
});

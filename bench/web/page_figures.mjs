// The page's figures in headless Chromium: the site's size as a browser loads it (gzip), the
// time from the gesture to the first frame on the canvas, the same from the worst moment to
// seek to (the demo run there on virtual time first), the seek keys' times to their new
// frames over the run, the new frames a second while the timeline bar is dragged, and the main thread's busy time at the default pacing while the star
// turns. It writes them into docs/performance.md (see bench/figures_section.sh).
//
//   node bench/web/page_figures.mjs [SITE_DIR] [LOADS]
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { gzipSync } from 'node:zlib';
import { launch, openPage, serve } from '../../tests/web/browser.mjs';

const [site = 'build-web/site', loadsText = '7'] = process.argv.slice(2);
const loads = Number(loadsText);
const median = values => [...values].sort((a, b) => a - b)[values.length >> 1];
const waitLong = { timeout: 300_000 };

// How busy the machine was before the first load.
const loadAtStart = readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');
const chromium = await launch();
const browserVersion = await chromium.browser.version();
const server = await serve(site);

async function startedPage(size, query = '') {
  const opened = await openPage(chromium.browser, size, size * 3 / 4);
  const requested = new Set();
  opened.page.on('request', request => requested.add(new URL(request.url()).pathname));
  await opened.page.goto(server.url + query);
  await opened.page.waitForFunction(() => window.kelmoriTest?.status().phase === 'ready', waitLong);
  await opened.page.mouse.click(size / 2, size * 3 / 8);
  await opened.page.waitForFunction(() => kelmoriTest.status().firstFrameAt > 0, waitLong);
  return { ...opened, requested };
}

// Every file the page asks for, compressed as a static host would send it.
const first = await startedPage(800);
let total = 0;
const files = [];
for (const path of [...first.requested].sort()) {
  const name = path === '/' ? 'index.html' : path.slice(1);
  const bytes = readFileSync(join(site, name));
  const gzipped = gzipSync(bytes, { level: 9 }).length;
  files.push(`${name} ${bytes.length} B, ${gzipped} B gzip`);
  total += gzipped;
}
await first.close();

// Gesture to first frame, each load in a fresh context.
const delays = [];
for (let load = 0; load < loads; ++load) {
  const opened = await startedPage(800);
  const { gestureAt, firstFrameAt } = await opened.page.evaluate(() => kelmoriTest.status());
  delays.push(firstFrameAt - gestureAt);
  await opened.close();
}

// The seeks. The worst moment to seek to is 66.5 s, the latest with a frame slot of the
// closing screen before its last pause (the native benchmark finds it so): the program runs
// there from its start on virtual time. From the gesture with ?t=66.5 to its first frame;
// and each seek key to the animation frame that shows its new picture: Left and Right
// between 61.5 s and 66.5 s, then Home and Right every 5 s across the run.
const seekDelays = [];
const keyDelays = [];  // { key, to, ms }
for (let load = 0; load < loads; ++load) {
  const opened = await startedPage(800, '?t=66.5&mute');
  const { gestureAt, firstFrameAt } = await opened.page.evaluate(() => kelmoriTest.status());
  seekDelays.push(firstFrameAt - gestureAt);
  // The key's new picture is the first one shown at least 3 s from where the demo stood.
  const seek = key => opened.page.evaluate(key => new Promise(resolve => {
    const shown = Module._kelmori_test_frames_shown();
    const before = Module._kelmori_test_elapsed();
    const from = performance.now();
    document.dispatchEvent(new KeyboardEvent('keydown', { key }));
    const look = () => {
      const to = Module._kelmori_test_elapsed();
      if (Module._kelmori_test_frames_shown() > shown && Math.abs(to - before) >= 3) {
        resolve({ key, to, ms: performance.now() - from });
      } else {
        requestAnimationFrame(look);
      }
    };
    requestAnimationFrame(look);
  }), key);
  for (let pair = 0; pair < 5; ++pair) {
    await seek('ArrowLeft');
    keyDelays.push(await seek('ArrowRight'));
  }
  await seek('Home');
  for (let step = 0; step < 13; ++step) keyDelays.push(await seek('ArrowRight'));
  await opened.close();
}

// A drag of the timeline bar from its start to its end over 3 s, the pointer moved as often as
// the browser takes a move (as a mouse reports hundreds a second; Chromium hands the page at
// most one an animation frame): the new frames the canvas shows a second meanwhile (the demo is
// held while dragged, so each is a seek's), over five drags.
const dragRates = [];
{
  const opened = await startedPage(800, '?mute');
  const { page } = opened;
  await page.waitForFunction(() => kelmoriTest.status().pageCopies > 0, waitLong);
  const box = await page.$eval('.bar-track', e => {
    const r = e.getBoundingClientRect();
    return { x: r.x, y: r.y + r.height / 2, w: r.width };
  });
  for (let drag = 0; drag < 5; ++drag) {
    await page.mouse.move(box.x, box.y);
    await page.mouse.down();
    const [shownFrom, from] = await page.evaluate(() => [Module._kelmori_test_frames_shown(), performance.now()]);
    const start = performance.now();
    for (let now = start; now - start < 3000; now = performance.now()) {
      await page.mouse.move(box.x + Math.min((now - start) / 3000, 1) * box.w, box.y);
    }
    const [shownTo, to] = await page.evaluate(() => [Module._kelmori_test_frames_shown(), performance.now()]);
    dragRates.push(((shownTo - shownFrom) * 1000) / (to - from));
    await page.mouse.up();
    await page.keyboard.press('Home');
  }
  await opened.close();
}

// Busy time: the main thread's task time over wall time while the star turns (from 26 s to
// 40 s of the demo's clock; the scene lasts a little over 15 s from about 25 s), in a 1280x960
// viewport.
const star = await startedPage(1280);
const metrics = async () => {
  const values = await star.page.metrics();
  return { busy: values.TaskDuration, script: values.ScriptDuration, at: values.Timestamp };
};
await star.page.waitForFunction(() => kelmoriTest.status().elapsed >= 26, waitLong);
const from = await metrics();
const copiesFrom = (await star.page.evaluate(() => kelmoriTest.status())).pageCopies;
await star.page.waitForFunction(() => kelmoriTest.status().elapsed >= 40, waitLong);
const to = await metrics();
const copiesTo = (await star.page.evaluate(() => kelmoriTest.status())).pageCopies;
await star.close();
await chromium.close();
server.close();

const seconds = to.at - from.at;
const busy = (100 * (to.busy - from.busy)) / seconds;
const script = (100 * (to.script - from.script)) / seconds;
const ms = value => value.toFixed(1);
const figures = [];
const say = line => { console.log(line); figures.push(line); };
say(`In ${browserVersion}, headless, node ${process.version}, the site served from 127.0.0.1:`);
say('');
say(`| the page | figure | target |`);
say(`|---|---:|---|`);
say(`| the whole site, gzip-compressed | ${(total / 1000).toFixed(1)} kB | ≤ 150 kB: ${total <= 150_000 ? 'met' : 'not met'} |`);
say(`| gesture to first frame on the canvas (median of ${loads}; ${ms(Math.min(...delays))} to ${ms(Math.max(...delays))} ms) | ${ms(median(delays))} ms | ≤ 100 ms: ${median(delays) <= 100 ? 'met' : 'not met'} |`);
const keyMs = keyDelays.map(seek => seek.ms);
const worstKey = keyDelays.reduce((worst, seek) => (seek.ms > worst.ms ? seek : worst));
const toWorst = keyDelays.filter(seek => seek.to >= 66).map(seek => seek.ms);
say(`| a seek to 66.5 s: the gesture with ?t=66.5 to its first frame (median of ${loads}; ${ms(Math.min(...seekDelays))} to ${ms(Math.max(...seekDelays))} ms) | ${ms(median(seekDelays))} ms | ≤ 100 ms: ${Math.max(...seekDelays) <= 100 ? 'met' : 'not met'} |`);
say(`| a seek key to its new frame on the canvas, worst of ${keyMs.length} over the run (at ${worstKey.to.toFixed(1)} s; median ${ms(median(keyMs))} ms; to 66.5 s: median ${ms(median(toWorst))}, ${ms(Math.min(...toWorst))} to ${ms(Math.max(...toWorst))} ms) | ${ms(worstKey.ms)} ms | ≤ 40 ms: ${worstKey.ms <= 40 ? 'met' : 'not met'} |`);
const worstDrag = Math.min(...dragRates);
say(`| new frames on the canvas while the timeline bar is dragged from 0 to the end over 3 s, the slowest of ${dragRates.length} drags (median ${median(dragRates).toFixed(0)}) | ${worstDrag.toFixed(0)} a second | ≥ 30: ${worstDrag >= 30 ? 'met' : 'not met'} |`);
say(`| main-thread busy time, star at 1280x960, ${seconds.toFixed(1)} s, ${copiesTo - copiesFrom} frames | ${busy.toFixed(1)} % | ≤ 10 %: ${busy <= 10 ? 'met' : 'not met'} |`);
say('');
say(`Of the busy time, script (the program, its sound, the page's JavaScript): ${script.toFixed(1)} %.`);
say(`The site as loaded: ${files.join('; ')}.`);
console.log(`The seek keys, the moment reached in s and the time to its frame in ms: ${keyDelays.map(seek => `${seek.to.toFixed(1)} ${seek.ms.toFixed(0)}`).join(', ')}.`);
execFileSync(join(dirname(fileURLToPath(import.meta.url)), '..', 'figures_section.sh'),
             ['page', 'make bench-web', loadAtStart],
             { input: figures.join('\n') + '\n', stdio: ['pipe', 'inherit', 'inherit'] });

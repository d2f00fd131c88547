// SPDX-License-Identifier: MIT
// The page's figures in headless Chromium and Firefox: the site's size (gzip, every file the
// service worker keeps and the worker itself), the time from the gesture to the first frame
// on the canvas, the seeks (Chromium: the gesture with ?t= at the worst moment, the seek keys
// over the run, the new frames a second while the timeline bar is dragged), the main thread's
// busy time at the default pacing while the star turns (sharp, with ?look=crt and with
// ?look=green) and with ?fps=max, how soon a key is handled with ?fps=max, and the tune on a
// busy page (the main thread's time while it plays, the longest long task it rides through,
// runs heard whole with every core busy). It writes them into docs/web-page.md (see bench/figures_section.sh; KELMORI_FIGURES names another file).
//
//   node bench/web/page_figures.mjs [SITE_DIR] [LOADS]     KELMORI_BROWSERS="chromium firefox"
//
// The busy time is the page's main thread's own CPU time over the wall time, read from
// /proc for the browser's process that shows the page (its main thread): the same measure
// for both engines, and for a loaded machine the time the thread itself used. Chromium's own
// figure (its task time, which counts waits inside a task too) stands beside it.
import { execFileSync } from 'node:child_process';
import { readFileSync, readdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { gzipSync } from 'node:zlib';

const here = dirname(fileURLToPath(import.meta.url));
const [site = 'build-web/site', loadsText = '7'] = process.argv.slice(2);
const loads = Number(loadsText);
const engines = (process.env.KELMORI_BROWSERS || 'chromium firefox').split(/\s+/).filter(Boolean);
const median = values => [...values].sort((a, b) => a - b)[values.length >> 1];
const waitLong = { timeout: 300_000 };
const ms = value => value.toFixed(1);
const met = (ok, target) => `${target}: ${ok ? 'met' : 'not met'}`;

// How busy the machine was before the first load.
const loadAtStart = readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');

// The whole site as a static host sends it: every file the service worker keeps, and it.
const worker = readFileSync(join(site, 'service_worker.js'), 'utf8');
// Its list of files: a map of each to its version ('./', the page, is index.html).
const siteFiles = ['service_worker.js', ...Object.keys(JSON.parse(
  worker.match(/const files = (\{[^}]*\});/)[1])).map(file => (file === './' ? 'index.html' : file))];
let siteBytes = 0;
const fileLines = siteFiles.map(name => {
  const bytes = readFileSync(join(site, name));
  const gzipped = gzipSync(bytes, { level: 9 }).length;
  siteBytes += gzipped;
  return `${name} ${bytes.length} B, ${gzipped} B gzip`;
});

// The CPU time (s) of the main thread of each process descending from `pid` (Chromium forks
// its renderers from a zygote) whose command line matches `kind`: the browser's renderers or
// content processes.
const ticksPerSecond = 100;
function mainThreadTimes(pid, kind) {
  const parents = new Map();
  const stats = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/task/${entry}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      parents.set(Number(entry), Number(fields[1]));
      stats.set(Number(entry), (Number(fields[11]) + Number(fields[12])) / ticksPerSecond);
    } catch {
      // The process ended meanwhile.
    }
  }
  const descends = process => {
    for (let at = parents.get(process); at !== undefined && at > 1; at = parents.get(at)) {
      if (at === pid) return true;
    }
    return false;
  };
  const times = new Map();
  for (const [process, seconds] of stats) {
    try {
      if (descends(process) && kind.test(readFileSync(`/proc/${process}/cmdline`, 'utf8'))) {
        times.set(process, seconds);
      }
    } catch {
      // The process ended meanwhile.
    }
  }
  return times;
}

const rows = [];
const notes = [];
const say = line => { console.log(line); rows.push(line); };
for (const engine of engines) {
  process.env.KELMORI_BROWSER = engine;
  const { launch, openPage, serve } = await import(`../../tests/web/browser.mjs?${engine}`);
  const browser = await launch();
  const version = await browser.browser.version();
  const server = await serve(site);
  const pid = browser.browser.process().pid;
  const pageProcess = engine === 'chromium' ? /--type=renderer/ : /-isForBrowser/;

  async function startedPage(size, query = '') {
    const opened = await openPage(browser.browser, size, size * 3 / 4);
    // Before the page's own handlers, which keep a lone modifier from going any further.
    await opened.page.evaluateOnNewDocument(() => {
      window.keyWaits = null;
      addEventListener('keydown', event => keyWaits?.push(performance.now() - event.timeStamp), true);
    });
    await opened.page.goto(server.url + query);
    await opened.page.waitForFunction(() => window.kelmoriTest?.status().phase === 'ready', waitLong);
    await opened.page.mouse.click(size / 2, size * 3 / 8);
    await opened.page.waitForFunction(() => kelmoriTest.status().firstFrameAt > 0, waitLong);
    return opened;
  }
  // The page's main thread's busy share (%) while `during` runs, and Chromium's task time.
  async function busyWhile(page, during) {
    const cdp = engine === 'chromium';
    const from = mainThreadTimes(pid, pageProcess);
    const tasksFrom = cdp ? (await page.metrics()).TaskDuration : 0;
    const wallFrom = performance.now();
    await during();
    const wall = (performance.now() - wallFrom) / 1000;
    const tasks = cdp ? ((await page.metrics()).TaskDuration - tasksFrom) / wall * 100 : null;
    let used = 0;
    for (const [process, seconds] of mainThreadTimes(pid, pageProcess)) {
      used = Math.max(used, seconds - (from.get(process) ?? seconds));
    }
    return { cpu: (used / wall) * 100, tasks, wall };
  }

  // Gesture to first frame, each load in a fresh context.
  const delays = [];
  for (let load = 0; load < loads; ++load) {
    const opened = await startedPage(800);
    const { gestureAt, firstFrameAt } = await opened.page.evaluate(() => kelmoriTest.status());
    delays.push(firstFrameAt - gestureAt);
    await opened.close();
  }

  // The seeks (Chromium). The worst moment to seek to is 66.5 s, the latest with a frame slot
  // of the closing screen before its last pause (the native benchmark finds it so). From the
  // gesture with ?t=66.5 to its first frame; and each seek key to the animation frame that
  // shows its new picture: Left and Right between 61.5 s and 66.5 s, then Home and Right
  // every 5 s across the run.
  const seekDelays = [];
  const keyDelays = [];  // { key, to, ms }
  for (let load = 0; engine === 'chromium' && load < loads; ++load) {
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

  // A drag of the timeline bar from its start to its end over 3 s (Chromium), the pointer
  // moved as often as the browser takes a move (as a mouse reports hundreds a second; Chromium
  // hands the page at most one an animation frame): the new frames the canvas shows a second
  // meanwhile (the demo is held while dragged, so each is a seek's), over five drags.
  const dragRates = [];
  if (engine === 'chromium') {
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

  // Busy time at the default pacing: while the star turns (from 26 s to 40 s of the demo's
  // clock; the scene lasts a little over 15 s from about 25 s), in a 1280x960 viewport.
  const star = await startedPage(1280);
  await star.page.waitForFunction(() => kelmoriTest.status().elapsed >= 26, waitLong);
  const copiesFrom = (await star.page.evaluate(() => kelmoriTest.status())).pageCopies;
  const paced = await busyWhile(star.page, () =>
    star.page.waitForFunction(() => kelmoriTest.status().elapsed >= 40, waitLong));
  const copiesPaced = (await star.page.evaluate(() => kelmoriTest.status())).pageCopies - copiesFrom;
  await star.close();

  // The same with a look, which the drawing worker draws in WebGL at the picture's size:
  // ?look=crt, and ?look=green, whose phosphor glows on, drawn at the worker's own animation
  // frames.
  async function lookBusy(look) {
    const opened = await startedPage(1280, `?look=${look}`);
    await opened.page.waitForFunction(() => kelmoriTest.status().elapsed >= 26, waitLong);
    const webgl = await opened.page.evaluate(() => Module.page.webgl());
    const from = (await opened.page.evaluate(() => kelmoriTest.status())).pageCopies;
    const busy = await busyWhile(opened.page, () =>
      opened.page.waitForFunction(() => kelmoriTest.status().elapsed >= 40, waitLong));
    const copies = (await opened.page.evaluate(() => kelmoriTest.status())).pageCopies - from;
    await opened.close();
    return { look, webgl, busy, copies };
  }
  const looks = [await lookBusy('crt'), await lookBusy('green')];

  // ?fps=max: busy time over 5 s of the blob, and how long keys wait for the main thread
  // (the event's time stamp, when the browser took it, to its handler), 20 of them.
  const max = await startedPage(1280, '?fps=max&mute&t=12');
  const maxFrom = (await max.page.evaluate(() => kelmoriTest.status())).pageCopies;
  const unpaced = await busyWhile(max.page, async () => {
    const until = Date.now() + 5000;
    await max.page.evaluate(() => { window.keyWaits = []; });
    while (Date.now() < until) {
      await max.page.keyboard.press('Shift');
      await max.page.evaluate(() => new Promise(resolve => requestAnimationFrame(resolve)));
    }
  });
  const maxCopies = (await max.page.evaluate(() => kelmoriTest.status())).pageCopies - maxFrom;
  const keyWaits = await max.page.evaluate(() => keyWaits);
  await max.close();

  // The tune (where the engine has sound): the main thread's busy time while it plays (the
  // samples made and the preview handed to the worklet at every frame), the longest long task
  // it rides through, heard whole at the destination (where the music queue is shortest, and
  // anywhere else), and runs of it heard whole at the
  // destination while every core of the machine is busy.
  let tune = null;
  if (browser.sound) {
    const { assertWholeTune, installSoundTap, keepTapping, stall, tapped, withEveryCoreBusy } =
        await import('../../tests/web/sound_tap.mjs');
    const tunePage = async (query = '') => {
      const opened = await openPage(browser.browser, 800, 600);
      await installSoundTap(opened.page);
      await opened.page.evaluateOnNewDocument(() => { window.kelmoriTestCapture = true; });
      await opened.page.goto(server.url + '?t=55' + query);
      await opened.page.waitForFunction(() => window.kelmoriTest?.status().phase === 'ready', waitLong);
      await keepTapping(opened.page, true);
      await opened.page.mouse.click(400, 300);
      if (!query) {
        await opened.page.waitForFunction(() => kelmoriTest.status().audioState === 'running' &&
                                                kelmoriTest.status().soundPath !== 'loading', waitLong);
      }
      return opened;
    };
    const past = (page, seconds) =>
      page.waitForFunction(s => kelmoriTest.status().elapsed > s, waitLong, seconds);
    // The closing screen's own time, with ?mute, beside it.
    const busyInTune = async query => {
      const playing = await tunePage(query);
      await past(playing.page, 57.5);
      const busy = await busyWhile(playing.page, () => past(playing.page, 65));
      await playing.close();
      return busy;
    };
    const busy = await busyInTune('');
    const quiet = await busyInTune('&mute');
    // A task of `ms` at `at` s of the demo's clock (a function of the tune's first sound):
    // whether the tune was then heard whole at the destination.
    const wholeAfter = async (page, ms, at) => {
      await page.waitForFunction(() => kelmoriTest.status().firstSoundAt >= 0, waitLong);
      await stall(page, ms, at((await page.evaluate(() => kelmoriTest.status())).firstSoundAt));
      await past(page, 67.5);
      await keepTapping(page, false);
      try {
        assertWholeTune(await tapped(page), `a task of ${ms} ms`);
        return true;
      } catch {
        return false;
      }
    };
    // Growing tasks, until one is not ridden through, each at each of `offsets` s into the
    // tune, in a run of its own: the longest ridden through everywhere.
    let opened = null;
    const ladder = async (lengths, offsets) => {
      const said = [];
      let longest = 0;
      for (const ms of lengths) {
        let whole = true;
        for (const offset of offsets) {
          await opened?.close();
          opened = await tunePage();
          whole = (await wholeAfter(opened.page, ms, tune => tune + offset)) && whole;
        }
        said.push(`${ms} ms ${whole ? 'whole' : 'not'}`);
        if (!whole) break;
        longest = ms;
      }
      return { said, longest };
    };
    // Where the queue is shortest: the first phrase's play returns 4.556 s after its first
    // note, with only its last note, 307 ms, still queued; the second is queued only after
    // the task. And where the queue holds seconds of the tune, 2 s into it.
    const seam = await ladder([250, 275, 300, 325, 350], [4.5, 4.54]);
    const elsewhere = await ladder([300, 400, 450, 475, 500, 550], [2]);
    await opened?.close();
    const loadRuns = 3;
    let whole = 0;
    for (let run = 0; run < loadRuns; ++run) {
      whole += await withEveryCoreBusy(async () => {
        const opened = await tunePage();
        try {
          await past(opened.page, 67.5);
          await keepTapping(opened.page, false);
          assertWholeTune(await tapped(opened.page), 'under load');
          return 1;
        } catch (error) {
          notes.push(`A run of the tune under load in ${version}: ${error.message}`);
          return 0;
        } finally {
          await opened.close();
        }
      });
    }
    tune = { busy, quiet, seam, elsewhere, whole, loadRuns };
  }
  await browser.close();
  server.close();

  say(`In ${version}, headless, node ${process.version}, the site served from 127.0.0.1:`);
  say('');
  say('| the page | figure | target |');
  say('|---|---:|---|');
  if (engine === engines[0]) {
    say(`| the whole site, gzip-compressed: the page, the program, the manifest, the icons, the service worker | ${(siteBytes / 1000).toFixed(1)} kB | ${met(siteBytes <= 150_000, '≤ 150 kB')} |`);
  }
  say(`| gesture to first frame on the canvas (median of ${loads}; ${ms(Math.min(...delays))} to ${ms(Math.max(...delays))} ms) | ${ms(median(delays))} ms | ${met(median(delays) <= 100, '≤ 100 ms')} |`);
  if (seekDelays.length > 0) {
    const keyMs = keyDelays.map(seek => seek.ms);
    const worstKey = keyDelays.reduce((worst, seek) => (seek.ms > worst.ms ? seek : worst));
    const toWorst = keyDelays.filter(seek => seek.to >= 66).map(seek => seek.ms);
    say(`| a seek to 66.5 s: the gesture with ?t=66.5 to its first frame (median of ${loads}; ${ms(Math.min(...seekDelays))} to ${ms(Math.max(...seekDelays))} ms) | ${ms(median(seekDelays))} ms | ${met(Math.max(...seekDelays) <= 100, '≤ 100 ms')} |`);
    say(`| a seek key to its new frame on the canvas, worst of ${keyMs.length} over the run (at ${worstKey.to.toFixed(1)} s; median ${ms(median(keyMs))} ms; to 66.5 s: median ${ms(median(toWorst))}, ${ms(Math.min(...toWorst))} to ${ms(Math.max(...toWorst))} ms) | ${ms(worstKey.ms)} ms | ${met(worstKey.ms <= 40, '≤ 40 ms')} |`);
  }
  if (dragRates.length > 0) {
    const worstDrag = Math.min(...dragRates);
    say(`| new frames on the canvas while the timeline bar is dragged from 0 to the end over 3 s, the slowest of ${dragRates.length} drags (median ${median(dragRates).toFixed(0)}) | ${worstDrag.toFixed(0)} a second | ${met(worstDrag >= 30, '≥ 30')} |`);
  }
  const tasks = value => (value === null ? '' : `; the engine's own task time ${value.toFixed(1)} %`);
  say(`| main thread busy at the default pacing: star at 1280x960, ${paced.wall.toFixed(1)} s, ${copiesPaced} frames${tasks(paced.tasks)} | ${paced.cpu.toFixed(1)} % | ${met(paced.cpu <= 10, '≤ 10 %')} |`);
  for (const { look, webgl, busy, copies } of looks) {
    const drawn = webgl ? 'WebGL' : look === 'crt' ? 'no WebGL: sharp on the 2D canvas' : 'no WebGL: its colours on the 2D canvas';
    say(`| main thread busy at the default pacing with ?look=${look} (${drawn}): star at 1280x960, ${busy.wall.toFixed(1)} s, ${copies} frames${tasks(busy.tasks)} | ${busy.cpu.toFixed(1)} % | ${met(busy.cpu <= 10, '≤ 10 %')} |`);
  }
  say(`| main thread busy with ?fps=max: the blob, ${unpaced.wall.toFixed(1)} s, ${maxCopies} page copies${tasks(unpaced.tasks)} | ${unpaced.cpu.toFixed(1)} % | ${met(unpaced.cpu <= 50, '≤ 50 %')} |`);
  const worstWait = Math.max(...keyWaits);
  say(`| with ?fps=max, a key's wait for the main thread, worst of ${keyWaits.length} (median ${ms(median(keyWaits))} ms) | ${ms(worstWait)} ms | ${met(worstWait <= 50, '≤ 50 ms')} |`);
  if (tune) {
    const share = tune.busy.cpu - tune.quiet.cpu;
    say(`| main thread busy for the sound while the tune plays (the samples and the preview handed to the worklet): ${tune.busy.cpu.toFixed(1)} % over ${tune.busy.wall.toFixed(1)} s, against ${tune.quiet.cpu.toFixed(1)} % with ?mute${tasks(tune.busy.tasks)} | ${share.toFixed(1)} points | ${met(share <= 2, '≤ 2 points')} |`);
    say(`| the longest long task on the main thread the tune rides through (heard whole at the destination) where the music queue is shortest, as the first phrase's play returns (${tune.seam.said.join(', ')}); anywhere else in the tune ${tune.elsewhere.longest} ms (${tune.elsewhere.said.join(', ')}) | ${tune.seam.longest} ms | ${met(tune.seam.longest >= 250, '≥ 250 ms')} |`);
    say(`| runs of the tune heard whole at the destination, every core of the machine busy | ${tune.whole} of ${tune.loadRuns} | ${met(tune.whole === tune.loadRuns, 'all')} |`);
  }
  say('');
  if (seekDelays.length > 0) {
    notes.push(`The seek keys in ${version}, the moment reached in s and the time to its frame in ms: ${keyDelays.map(seek => `${seek.to.toFixed(1)} ${seek.ms.toFixed(0)}`).join(', ')}.`);
  }
}
say(`The site: ${fileLines.join('; ')}.`);
for (const note of notes) console.log(note);
execFileSync(join(here, '..', 'figures_section.sh'), ['page', 'make bench-web', loadAtStart], {
  input: rows.join('\n') + '\n',
  stdio: ['pipe', 'inherit', 'inherit'],
  env: { ...process.env, KELMORI_FIGURES: process.env.KELMORI_FIGURES ?? join(here, '../../docs/web-page.md') },
});

// SPDX-License-Identifier: MIT
// The page as a site (KELMORI_BROWSER: chromium or firefox): opened from a file, under a
// strict content security policy, installable, offline after one visit, a new build in place
// of the old, a file missing.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { appendFileSync, cpSync, mkdtempSync, readFileSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { chromium, launch, openPage, serve, siteDir } from './browser.mjs';
import { hung, ready, status } from './page_hooks.mjs';

const here = dirname(fileURLToPath(import.meta.url));
let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser?.close(); });

// A copy of the site of its own, served (with `headers`, and each path asked for in
// `asked`), for a test that changes it or takes its server away: both go when the test ends.
// `places` copies it into folders of those names instead, two sites on one origin.
async function servedSiteCopy(t, { headers, places = [''] } = {}) {
  const dir = mkdtempSync(join(tmpdir(), 'kelmori-site-'));
  t.after(() => rmSync(dir, { recursive: true, force: true }));
  for (const place of places) cpSync(siteDir, join(dir, place), { recursive: true });
  const asked = [];
  const server = await serve(dir, path => { asked.push(path); return path; }, headers);
  t.after(() => server.close());
  return { dir, server, asked };
}

// The files the service worker keeps and their versions ('./' is the page).
const builtFiles = dir => JSON.parse(readFileSync(join(dir, 'service_worker.js'), 'utf8')
                                         .match(/const files = (\{[^}]*\});/)[1]);

// The next build in `dir`: each of `changed` (every file the build versions, by default)
// changes, as a new build of the program would change it, and the build's last step names
// every file with its version again. Gives the files that changed.
const written = ['./', 'manifest.webmanifest'];
function nextBuild(dir, changed) {
  const before = builtFiles(dir);
  const files = Object.keys(before).filter(file => !written.includes(file));
  for (const file of changed || files) {
    const path = join(dir, file);
    if (file.endsWith('.wasm')) {
      // A custom section, which the program does not read.
      appendFileSync(path, Buffer.from([0, 8, 7, ...Buffer.from('build-B')]));
    } else if (file.endsWith('.png')) {
      appendFileSync(path, Buffer.from('after the image: build B'));
    } else if (file.endsWith('.css')) {
      appendFileSync(path, '\n/* build B */\n');
    } else {
      // globalThis: the sound worklet's scope has no self.
      appendFileSync(path, `\nglobalThis.kelmoriBuild = (globalThis.kelmoriBuild || []).concat('${file}');\n`);
    }
  }
  execFileSync(process.execPath, [join(here, '../../src/host/web/build_scripts/version_site.mjs'), dir,
                                  join(here, '../../src/host/web/page'), ...files]);
  const after = builtFiles(dir);
  return Object.keys(after).filter(file => after[file] !== before[file]);
}

// The scripts of `files` that run in the page itself (not in its workers or worklet), each of
// which the next build marks.
const pageScripts = files => Object.keys(files).filter(file => file.endsWith('.js') &&
  !['draw_worker.js', 'picture_drawer.js', 'sound_worklet.js'].includes(file)).sort();

// The page's site files as the page loaded them, each with the version it asked for.
const loadedVersions = page => page.evaluate(() =>
  performance.getEntriesByType('resource').map(entry => new URL(entry.name))
      .filter(url => url.origin === location.origin && url.searchParams.has('v'))
      .map(url => [url.pathname.split('/').pop(), url.searchParams.get('v')]));

// The tune is played by the site's own worklet, where the engine here has sound.
async function playedByTheWorklet(page) {
  if (!browser.sound) return;
  await page.waitForFunction(() => kelmoriTest.status().audioState === 'running' &&
                                   kelmoriTest.status().soundPath !== 'loading', hung);
  assert.equal((await status(page)).soundPath, 'worklet');
}

// What the service worker keeps, once it has kept it: the cache names and the paths in them.
async function keptForOffline(page) {
  await page.evaluate(() => navigator.serviceWorker.ready);
  return page.evaluate(async () => {
    const kept = {};
    for (const name of await caches.keys()) {
      kept[name] = (await (await caches.open(name)).keys()).map(r => new URL(r.url).pathname).sort();
    }
    return kept;
  });
}

test('opened from a file: one line that says to serve it, no endless loading', async t => {
  const { page, close } = await openPage(browser.browser);
  await page.goto('file://' + resolve(siteDir, 'index.html'));
  await page.waitForFunction(() => window.kelmoriTest === undefined &&
                                   document.getElementById('how').textContent !== 'Loading…', hung);
  assert.equal(await page.$eval('#how', e => e.textContent),
               'Opened from a file, the page cannot load the demo: serve this folder, for example ' +
               'with make web-serve, and open the address it prints.');
  assert.equal(await page.$eval('#start-button', e => e.hidden), true);
  assert.equal(await page.$eval('#controls', e => e.hidden), true);
  await close();
});

test('under a strict content security policy the page plays, its icon a file of the site', async t => {
  const policy = "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; img-src 'self'; " +
                 "style-src 'self'; worker-src 'self'; manifest-src 'self'";
  const server = await serve(siteDir, undefined, { 'content-security-policy': policy });
  t.after(() => server.close());
  const { page, problems, close } = await openPage(browser.browser);
  await page.evaluateOnNewDocument(() => {
    window.refused = [];
    document.addEventListener('securitypolicyviolation', e => refused.push(e.violatedDirective + ' ' + e.blockedURI));
  });
  const icons = [];
  page.on('response', response => {
    if (/icon-\d+\.png$/.test(response.url())) icons.push([response.status(), response.headers()['content-type']]);
  });
  await ready(page, server.url);
  const icon = await page.$eval('link[rel="icon"]', e => e.href);
  assert.equal(icon.split('?')[0], server.url + 'icon-32.png');
  // The icon is drawn from the program's own frame: the palette's green and white.
  const colours = await page.evaluate(async () => {
    const image = new Image();
    image.src = document.querySelector('link[rel="icon"]').href;
    await image.decode();
    const canvas = new OffscreenCanvas(image.width, image.height);
    const context = canvas.getContext('2d');
    context.drawImage(image, 0, 0);
    const seen = new Set();
    const { data } = context.getImageData(0, 0, image.width, image.height);
    for (let i = 0; i < data.length; i += 4) seen.add(`${data[i]},${data[i + 1]},${data[i + 2]}`);
    return [image.width, [...seen].sort()];
  });
  assert.deepEqual(colours, [32, ['0,170,0', '255,255,255']]);
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => kelmoriTest.status().pageCopies > 30, hung);
  await playedByTheWorklet(page);
  assert.deepEqual(await page.evaluate(() => refused), []);
  assert.deepEqual(problems, []);
  await close();
});

// A host that requires Trusted Types for scripts: the page's own policy lets its scripts
// through (the drawing worker's too); a host that allows no policy of that name gets one line.
const strictPolicy = "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; img-src 'self'";
for (const [name, policy, said] of [
  ['plays', `${strictPolicy}; require-trusted-types-for 'script'`, null],
  ['with a policy of its own refused, says so in one line',
   `${strictPolicy}; require-trusted-types-for 'script'; trusted-types other`,
   "The demo could not be loaded: the host's Trusted Types allow no policy named kelmori, " +
   'which its scripts need.'],
]) {
  test(`under Trusted Types the page ${name}`, async t => {
    const server = await serve(siteDir, undefined, { 'content-security-policy': policy });
    t.after(() => server.close());
    const { page, problems, close } = await openPage(browser.browser);
    await page.evaluateOnNewDocument(() => {
      window.refused = [];
      document.addEventListener('securitypolicyviolation', e => refused.push(e.violatedDirective));
    });
    await page.goto(server.url);
    if (said) {
      await page.waitForFunction(() => window.kelmoriTest?.status().phase === 'failed', hung);
      assert.equal(await page.$eval('#how', e => e.textContent), said);
      assert.equal(await page.$eval('#start-button', e => e.hidden), true);
      await close();
      return;
    }
    await page.waitForFunction(() => window.kelmoriTest?.status().phase === 'ready', hung);
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => kelmoriTest.status().pageCopies > 30 && kelmoriTest.status().firstFrameAt > 0, hung);
    // The worker draws: the canvas is its own.
    assert.equal(await page.$eval('#screen', e => { try { e.getContext('2d'); return 'here'; } catch { return 'worker'; } }), 'worker');
    await playedByTheWorklet(page);
    await page.evaluate(() => navigator.serviceWorker.ready);
    assert.deepEqual(await page.evaluate(() => refused), []);
    assert.deepEqual(problems, []);
    await close();
  });
}

test('the manifest and its icons: Chromium finds the site installable', async t => {
  const server = await serve(siteDir);
  t.after(() => server.close());
  // Not in a private window, where nothing installs.
  const { page, problems, close } = await openPage(browser.browser, 800, 600, { shared: true });
  await ready(page, server.url);
  const manifest = await page.evaluate(async () =>
    (await fetch(document.querySelector('link[rel="manifest"]').href)).json());
  assert.equal(manifest.name, 'Kelmori');
  // Each icon is the size it says.
  for (const icon of manifest.icons) {
    const size = await page.evaluate(async src => {
      const image = new Image();
      image.src = src;
      await image.decode();
      return `${image.width}x${image.height}`;
    }, icon.src);
    assert.equal(size, icon.sizes, icon.src);
  }
  if (chromium) {
    const session = await page.createCDPSession();
    await page.evaluate(() => navigator.serviceWorker.ready);
    const { installabilityErrors } = await session.send('Page.getInstallabilityErrors');
    assert.deepEqual(installabilityErrors, []);
  }
  assert.deepEqual(problems, []);
  await close();
});

test('after one visit the page loads and plays with no network', async t => {
  const { dir, server } = await servedSiteCopy(t);
  const { page, problems, close } = await openPage(browser.browser);
  await ready(page, server.url);
  const kept = await keptForOffline(page);
  const names = Object.keys(kept);
  assert.equal(names.length, 1);
  assert.ok(kept[names[0]].includes('/kelmori.wasm') && kept[names[0]].includes('/'), JSON.stringify(kept));
  // The network goes: the server and its connections, and the browser's own.
  server.close();
  await page.setOfflineMode(true).catch(() => {});
  await ready(page, server.url + '?fps=30');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => kelmoriTest.status().pageCopies > 30, hung);
  await playedByTheWorklet(page);
  assert.equal((await status(page)).exitCode, 0);
  assert.deepEqual(problems, []);
  await page.setOfflineMode(false).catch(() => {});
  await close();
});

test('a new build of the site replaces the old one kept for offline', async t => {
  const { dir, server } = await servedSiteCopy(t);
  const { page, problems, close } = await openPage(browser.browser);
  await ready(page, server.url);
  const [first] = Object.keys(await keptForOffline(page));
  nextBuild(dir, ['page.css']);
  await page.evaluate(() => navigator.serviceWorker.getRegistration().then(r => r.update()));
  await page.waitForFunction(first => caches.keys().then(names => names.length === 1 && names[0] !== first),
                             hung, first);
  // Offline, the page is the new build's, even at a file's bare name.
  server.close();
  await page.setOfflineMode(true).catch(() => {});
  await ready(page, server.url);
  const css = await page.evaluate(() => fetch('page.css').then(r => r.text()));
  assert.ok(css.includes('build B'));
  assert.deepEqual(problems, []);
  await page.setOfflineMode(false).catch(() => {});
  await close();
});

// A host that lets every file be cached for an hour, as many do.
const hourLong = { 'cache-control': 'max-age=3600' };

test('a new build shows whole on the first visit after it, whatever the host lets caches keep', async t => {
  const { dir, server } = await servedSiteCopy(t, { headers: hourLong });
  const { page, problems, close } = await openPage(browser.browser);
  await ready(page, server.url);
  await keptForOffline(page);
  const changed = nextBuild(dir);
  const built = builtFiles(dir);
  // The first visit after the change, and the next: the new page with every file of its own.
  for (const visit of ['first', 'second']) {
    await ready(page, server.url);
    const loaded = await loadedVersions(page);
    assert.ok(loaded.length >= 6, JSON.stringify(loaded));
    for (const [file, version] of loaded) assert.equal(version, built[file], `${visit} visit: ${file}`);
    const ran = await page.evaluate(() => self.kelmoriBuild || []);
    assert.deepEqual(ran.sort(), pageScripts(built), `${visit} visit`);
    assert.equal(await page.$eval('meta[name="kelmori-files"]', e => e.content),
                 readFileSync(join(dir, 'index.html'), 'utf8').match(/name="kelmori-files" content="([^"]*)"/)[1]);
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => kelmoriTest.status().pageCopies > 30, hung);
  }
  assert.ok(changed.includes('kelmori.wasm') && changed.includes('./'), changed.join());
  assert.deepEqual(problems, []);
  await close();
});

test('the first visit fetches each file once; the next visits only what changed', async t => {
  const { dir, server, asked } = await servedSiteCopy(t, { headers: hourLong });
  const { page, problems, close } = await openPage(browser.browser);
  await ready(page, server.url);
  await keptForOffline(page);
  const counted = () => {
    const counts = {};
    for (const path of asked.splice(0)) counts[path] = (counts[path] || 0) + 1;
    return counts;
  };
  const first = counted();
  const twice = Object.entries(first).filter(([, count]) => count > 1);
  assert.deepEqual(twice, [], 'fetched more than once on the first visit');
  const bytes = Object.keys(first).reduce((sum, path) => sum + statSync(join(dir, path)).size, 0);
  t.diagnostic(`the first visit: ${Object.keys(first).length} files, ${bytes} bytes`);
  // The next visits: the page itself asked again past the HTTP cache (and the worker, which
  // the browser looks at for a new build), then only what changed, once.
  const next = () => Object.entries(counted()).filter(([path]) => path !== '/service_worker.js');
  await ready(page, server.url);
  assert.deepEqual(next(), [['/index.html', 1]]);
  nextBuild(dir, ['page.css']);
  const build = readFileSync(join(dir, 'service_worker.js'), 'utf8').match(/const build = '(\w+)'/)[1];
  await ready(page, server.url);
  await page.waitForFunction(build => caches.keys().then(names => names.length === 1 && names[0].endsWith(' ' + build)),
                             hung, build);
  assert.deepEqual(next().sort(), [['/index.html', 1], ['/page.css', 1]]);
  assert.deepEqual(problems, []);
  await close();
});

test('two builds at two places on one origin both keep their offline copies', async t => {
  const places = ['kelmori', 'kelmori-b'];
  const { dir, server } = await servedSiteCopy(t, { places });
  nextBuild(join(dir, 'kelmori-b'));
  const { page, problems, close } = await openPage(browser.browser);
  for (const place of places) {
    await ready(page, `${server.url}${place}/`);
    await keptForOffline(page);
  }
  const kept = await keptForOffline(page);
  assert.deepEqual(Object.keys(kept).map(name => name.split(' ')[1]).sort(),
                   places.map(place => `${server.url}${place}/`).sort(), JSON.stringify(Object.keys(kept)));
  server.close();
  await page.setOfflineMode(true).catch(() => {});
  for (const place of places) {
    await ready(page, `${server.url}${place}/`);
    assert.deepEqual((await page.evaluate(() => self.kelmoriBuild || [])).sort(),
                     place === 'kelmori' ? [] : pageScripts(builtFiles(join(dir, place))));
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => kelmoriTest.status().pageCopies > 30, hung);
  }
  assert.deepEqual(problems, []);
  await page.setOfflineMode(false).catch(() => {});
  await close();
});

test('a missing .wasm: a clear message on the page', async t => {
  // /gone/ is the site with its .wasm missing.
  const server = await serve(siteDir, path => {
    if (!path.startsWith('/gone/')) return path;
    return path === '/gone/kelmori.wasm' ? null : path.slice('/gone'.length);
  });
  t.after(() => server.close());
  const { page, problems, close } = await openPage(browser.browser);
  await page.goto(server.url + 'gone/');
  await page.waitForFunction(() => window.kelmoriTest?.status().phase === 'failed', hung);
  assert.equal(await page.$eval('#how', e => e.textContent),
               'The demo could not be loaded: kelmori.wasm (HTTP 404).');
  assert.ok(problems.every(problem => problem.includes('kelmori.wasm') || problem.includes('404')),
            problems.join('\n'));
  await close();
});

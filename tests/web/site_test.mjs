// SPDX-License-Identifier: MIT
// The page as a site (KELMORI_BROWSER: chromium or firefox): opened from a file, under a
// strict content security policy, installable, offline after one visit, a new build in place
// of the old, a file missing.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { appendFileSync, cpSync, mkdtempSync, rmSync } from 'node:fs';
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

// A copy of the site of its own, served, for a test that changes it or takes its server away:
// both go when the test ends.
async function servedSiteCopy(t) {
  const dir = mkdtempSync(join(tmpdir(), 'kelmori-site-'));
  t.after(() => rmSync(dir, { recursive: true, force: true }));
  cpSync(siteDir, dir, { recursive: true });
  const server = await serve(dir);
  t.after(() => server.close());
  return { dir, server };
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
  assert.equal(icon, server.url + 'icon-32.png');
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
  // A new build: a file changes, and the service worker is made again, as the build makes it.
  appendFileSync(join(dir, 'page.css'), '\n/* the next build */\n');
  const files = (await page.evaluate(() => fetch('service_worker.js').then(r => r.text())))
                    .match(/const files = \[(.*)\];/)[1].match(/'([^']+)'/g).map(f => f.slice(1, -1))
                    .filter(f => f !== './');
  execFileSync('cmake', [`-DSITE_DIR=${dir}`,
                         `-DTEMPLATE=${join(here, '../../src/host/web/page/service_worker.js.in')}`,
                         `-DFILES=${files.join('|')}`,
                         '-P', join(here, '../../src/host/web/build_scripts/make_service_worker.cmake')]);
  await page.evaluate(() => navigator.serviceWorker.getRegistration().then(r => r.update()));
  await page.waitForFunction(first => caches.keys().then(names => names.length === 1 && names[0] !== first),
                             hung, first);
  // Offline, the page is the new build's.
  server.close();
  await page.setOfflineMode(true).catch(() => {});
  await ready(page, server.url);
  const css = await page.evaluate(() => fetch('page.css').then(r => r.text()));
  assert.ok(css.includes('the next build'));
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

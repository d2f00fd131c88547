// SPDX-License-Identifier: MIT
// The browsers of the page's tests and benchmark, Debian's Chromium and Firefox ESR, driven by
// puppeteer-core (Chromium over CDP, Firefox over WebDriver BiDi): the site served from
// 127.0.0.1 by tools/serve_site.mjs, a fresh profile for every browser. KELMORI_BROWSER
// chooses the engine (chromium, the default, or firefox).
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before } from 'node:test';
import puppeteer from 'puppeteer-core';
import { siteServer } from '../../tools/serve_site.mjs';
import { startSoundServer } from './sound_server.mjs';

export const engine = process.env.KELMORI_BROWSER || 'chromium';
if (engine !== 'chromium' && engine !== 'firefox') {
  throw new Error(`KELMORI_BROWSER is chromium or firefox, not ${engine}`);
}
export const chromium = engine === 'chromium';
export const chromiumPath = process.env.KELMORI_CHROMIUM || '/usr/bin/chromium';
export const firefoxPath = process.env.KELMORI_FIREFOX || '/usr/bin/firefox-esr';
// The folder the tests serve: the first argument, KELMORI_SITE, or the build's.
export const siteDir = process.argv[2] || process.env.KELMORI_SITE || 'build-web/site';

// Serves `site`; `route(path)` may serve another path, or null for 404; `headers` go with
// every answer. close() also ends the connections the browser keeps open, so that a closed
// server is no network.
export async function serve(site, route, headers) {
  const server = siteServer(site, route, headers);
  await new Promise(resolve => server.listen(0, '127.0.0.1', resolve));
  let open = true;
  return {
    url: `http://127.0.0.1:${server.address().port}/`,
    close: () => {
      if (!open) return;
      open = false;
      server.close();
      server.closeAllConnections();
    },
  };
}

export async function launch() {
  const profile = mkdtempSync(join(tmpdir(), `kelmori-${engine}-`));
  let sound = null;
  let browser;
  if (chromium) {
    const args = [
      '--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      `--user-data-dir=${profile}`,
      // Sound waits for a gesture, as in a desktop browser.
      '--autoplay-policy=document-user-activation-required',
    ];
    // Chromium's sandbox needs an unprivileged user.
    if (process.getuid?.() === 0) args.push('--no-sandbox');
    browser = await puppeteer.launch({
      executablePath: chromiumPath, headless: true, args, defaultViewport: null,
    });
  } else {
    // Firefox plays Web Audio only through a sound server.
    sound = await startSoundServer();
    browser = await puppeteer.launch({
      browser: 'firefox', executablePath: firefoxPath, headless: true, defaultViewport: null,
      userDataDir: profile,
      env: {
        ...process.env, ...(sound ? sound.env : {}),
        EGL_PLATFORM: 'surfaceless', LIBGL_ALWAYS_SOFTWARE: '1', MOZ_WEBGL_FORCE_EGL: '1',
      },
      extraPrefsFirefox: {
        // Touch events, which desktop Firefox leaves off without a touch screen.
        'dom.w3c_touch_events.enabled': 1,
        // WebGL on Mesa's software rendering through EGL without a display (with the
        // environment below), which headless Firefox without a GPU leaves off.
        'webgl.force-enabled': true,
        'gfx.x11-egl.force-enabled': true,
        'webgl.out-of-process': false,
      },
    });
  }
  return {
    browser,
    // Whether the engine here can play sound (Firefox without a sound server cannot).
    sound: chromium || sound !== null,
    async close() {
      await browser.close();
      await sound?.stop();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

// How long a wait lasts before it fails: long enough that only a hung run ends there, every
// moment being told by what the page shows or reports.
export const hungMs = 180_000;

// A new page of its own context (or of the browser's own profile, which is no private
// window, with `shared`), at `width` x `height`, that records what went wrong: console errors,
// uncaught exceptions, failed requests and answers of 400 and above. Its loads and waits end
// only a hung run (puppeteer's own 30 s ended a load of two frames on a busy machine).
export async function openPage(browser, width = 800, height = 600, { shared = false } = {}) {
  const context = shared ? browser.defaultBrowserContext() : await browser.createBrowserContext();
  const page = await context.newPage();
  page.setDefaultTimeout(hungMs);
  await page.setViewport({ width, height });
  const problems = [];
  page.on('console', message => {
    if (message.type() === 'error') problems.push(`console: ${message.text()}`);
  });
  page.on('pageerror', error => problems.push(`exception: ${error.message}`));
  page.on('requestfailed', request => problems.push(`failed: ${request.url()}`));
  page.on('response', response => {
    if (response.status() >= 400) problems.push(`${response.status()}: ${response.url()}`);
  });
  return { page, context, problems, close: () => (shared ? page.close() : context.close()) };
}

// Waits for `count` animation frames of the page: a moment told by the page's own pace.
export function animationFrames(page, count) {
  return page.evaluate(n => new Promise(resolve => {
    const step = () => (--n <= 0 ? resolve() : requestAnimationFrame(step));
    requestAnimationFrame(step);
  }), count);
}

// The browser and the site's server that a test file shares: launched before its first test,
// handed to `take`, and closed after its last.
export function shareBrowserAndSite(take) {
  let browser;
  let server;
  before(async () => {
    browser = await launch();
    server = await serve(siteDir);
    take(browser, server);
  });
  after(async () => {
    await browser?.close();
    server?.close();
  });
}


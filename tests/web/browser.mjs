// Headless Chromium for the page's tests and benchmark: the site served from 127.0.0.1 by
// tools/serve_site.mjs, a fresh profile for every browser.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import puppeteer from 'puppeteer-core';
import { siteServer } from '../../tools/serve_site.mjs';

export const chromiumPath = process.env.KELMORI_CHROMIUM || '/usr/bin/chromium';

// Serves `site`; `route(path)` may serve another path, or null for 404.
export async function serve(site, route) {
  const server = siteServer(site, route);
  await new Promise(resolve => server.listen(0, '127.0.0.1', resolve));
  return { url: `http://127.0.0.1:${server.address().port}/`, close: () => server.close() };
}

export async function launch() {
  const profile = mkdtempSync(join(tmpdir(), 'kelmori-chromium-'));
  const args = [
    '--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    `--user-data-dir=${profile}`,
    // Sound waits for a gesture, as in a desktop browser.
    '--autoplay-policy=document-user-activation-required',
  ];
  // Chromium's sandbox needs an unprivileged user.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({
    executablePath: chromiumPath, headless: true, args, defaultViewport: null,
  });
  return {
    browser,
    async close() {
      await browser.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

// A new page of its own context, at `width` x `height`, that records what went wrong: console
// errors, uncaught exceptions, failed requests and answers of 400 and above.
export async function openPage(browser, width = 800, height = 600) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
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
  return { page, problems, close: () => context.close() };
}

// Waits for `count` animation frames of the page: a moment told by the page's own pace.
export function animationFrames(page, count) {
  return page.evaluate(n => new Promise(resolve => {
    const step = () => (--n <= 0 ? resolve() : requestAnimationFrame(step));
    requestAnimationFrame(step);
  }), count);
}

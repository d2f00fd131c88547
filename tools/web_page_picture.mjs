// SPDX-License-Identifier: MIT
// The README's picture of the page: the site served from 127.0.0.1 in headless Chromium, the
// demo started by a click and held at a moment of its clock, the viewport captured.
//   node tools/web_page_picture.mjs SITE_DIR OUT.png [SECONDS] [WIDTHxHEIGHT]
import { animationFrames, launch, openPage, serve } from '../tests/web/browser.mjs';

const [site, out, seconds = '30', size = '960x600'] = process.argv.slice(2);
if (!site || !out) {
  console.error('usage: node tools/web_page_picture.mjs SITE_DIR OUT.png [SECONDS] [WIDTHxHEIGHT]');
  process.exit(2);
}
const [width, height] = size.split('x').map(Number);
const chromium = await launch();
const server = await serve(site);
const { page } = await openPage(chromium.browser, width, height);
await page.goto(server.url);
await page.waitForFunction(() => window.kelmoriTest?.status().phase === 'ready');
await page.mouse.click(width / 2, height / 2);
await page.waitForFunction(() => kelmoriTest.status().pageCopies > 0);
await page.evaluate(s => kelmoriTest.holdAt(s), Number(seconds));
await page.waitForFunction(() => kelmoriTest.status().held, { timeout: 120_000 });
await animationFrames(page, 3);
await page.screenshot({ path: out });
await chromium.close();
server.close();

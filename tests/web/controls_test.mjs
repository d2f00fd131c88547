// SPDX-License-Identifier: MIT
// The page's controls as its users meet them (KELMORI_BROWSER: chromium or firefox): where
// they stand, how they show and fade over the picture, the keyboard's way through them, what a
// screen reader hears of them, their contrast, and the start screen on a phone.
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { animationFrames, chromium, engine, openPage, shareBrowserAndSite, siteDir } from './browser.mjs';
import { canvasBox, clickControl, holdAt, hung, ready, screenshotPixels, status } from './page_hooks.mjs';
import { screenRows } from './screen_reader.mjs';

let browser;
let server;
shareBrowserAndSite((launched, served) => {
  browser = launched;
  server = served;
});

const controls = page => page.evaluate(() => kelmoriTest.status().controls);
const controlsBox = page => page.$eval('#controls', e => {
  const { x, y, width, height } = e.getBoundingClientRect();
  return { x, y, w: width, h: height };
});
const overlap = (a, b) =>
  Math.max(0, Math.min(a.x + a.w, b.x + b.w) - Math.max(a.x, b.x)) *
  Math.max(0, Math.min(a.y + a.h, b.y + b.h) - Math.max(a.y, b.y));

// The demo started with a click and held on the cube, its caption on view.
async function onTheCube(page) {
  await ready(page, server.url + '?t=47&mute');
  await page.mouse.click(10, 10);
  await holdAt(page, 48);
}

// Waits until `ms` of the page's time have passed since its last pointer event, keyboard
// event or tap: a moment the page's own clock tells.
async function quietFor(page, ms) {
  await page.waitForFunction(ms => performance.now() - window.lastInput >= ms, hung, ms);
}
function watchInput(page) {
  return page.evaluateOnNewDocument(() => {
    window.lastInput = performance.now();
    for (const type of ['pointermove', 'pointerdown', 'keydown', 'touchstart', 'touchend']) {
      addEventListener(type, () => { window.lastInput = performance.now(); }, true);
    }
  });
}

test('the controls stand below or beside the picture where there is room, else over it', async () => {
  const { page, problems, close } = await openPage(browser.browser);
  await onTheCube(page);
  for (const [width, height, mode] of [
    [1280, 960, 'over'], [800, 600, 'over'],  // 4:3: the picture fills the viewport
    [1000, 600, 'beside'], [1280, 800, 'beside'], [844, 390, 'beside'],  // a phone on its side
    [390, 844, 'below'], [600, 800, 'below'],  // a phone upright
  ]) {
    await page.setViewport({ width, height });
    await animationFrames(page, 3);
    assert.equal((await controls(page)).mode, mode, `${width}x${height}`);
    const [bar, picture] = [await controlsBox(page), await canvasBox(page)];
    // Every button whole within the bar and the viewport, none over another or over the
    // timeline's bar, which keeps room for its track.
    const boxes = selector => page.$$eval(selector, elements => elements.map(e => {
      const { x, y, width, height } = e.getBoundingClientRect();
      return { id: e.id || e.className, x, y, w: width, h: height };
    }));
    const parts = await boxes('#controls button:not([hidden])');
    const [slot] = await boxes('#bar-slot');
    const [track] = await boxes('.bar-track');
    assert.ok(track.w >= 40, `${width}x${height}: the track is ${track.w} px long`);
    for (const [i, button] of parts.entries()) {
      assert.ok(button.x >= bar.x - 0.5 && button.y >= bar.y - 0.5 && button.x + button.w <= bar.x + bar.w + 0.5 &&
                button.y + button.h <= bar.y + bar.h + 0.5 && button.x + button.w <= width && button.y + button.h <= height,
                `${width}x${height}: ${button.id} leaves the bar: ${JSON.stringify([button, bar])}`);
      for (const other of [...parts.slice(i + 1), slot]) {
        assert.equal(overlap(button, other), 0, `${width}x${height}: ${button.id} over ${other.id}`);
      }
    }
    if (mode === 'over') {
      // Along the picture's foot, as wide as the picture.
      assert.ok(Math.abs(bar.y + bar.h - (picture.y + picture.h)) <= 1 && Math.abs(bar.w - picture.w) <= 1,
                `${width}x${height}: ${JSON.stringify([bar, picture])}`);
    } else {
      assert.equal(overlap(bar, picture), 0, `${width}x${height}: ${JSON.stringify([bar, picture])}`);
      assert.ok(bar.x >= 0 && bar.y >= 0 && bar.x + bar.w <= width && bar.y + bar.h <= height);
    }
  }
  assert.deepEqual(problems, []);
  await close();
});

test('over the picture the controls show on a pointer movement or a tap and fade 2 s after', async () => {
  const { page, problems, close } = await openPage(browser.browser, 1280, 960);
  // A touch screen from the start: turning it on later reloads the page.
  await page.setViewport({ width: 1280, height: 960, hasTouch: true });
  await watchInput(page);
  await onTheCube(page);
  assert.equal((await controls(page)).mode, 'over');
  assert.equal((await controls(page)).shown, true);  // the click that started the demo
  const faded = () => page.$eval('#controls', e => getComputedStyle(e).opacity === '0' &&
                                                  getComputedStyle(e).pointerEvents === 'none');
  await quietFor(page, 3000);
  assert.equal((await controls(page)).shown, false);
  assert.ok(await faded());
  await page.mouse.move(600, 400);
  await animationFrames(page, 1);
  assert.equal((await controls(page)).shown, true);
  await quietFor(page, 3000);
  assert.equal((await controls(page)).shown, false);
  // A tap shows them as well.
  await page.touchscreen.tap(600, 400);
  await animationFrames(page, 1);
  assert.equal((await controls(page)).shown, true);
  await quietFor(page, 3000);
  assert.equal((await controls(page)).shown, false);
  assert.deepEqual(problems, []);
  await close();
});

test('paused, the demo says so and the controls stay', async () => {
  const { page, problems, close } = await openPage(browser.browser, 1280, 960);
  await watchInput(page);
  await ready(page, server.url + '?t=20&mute');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => kelmoriTest.status().pageCopies > 10, hung);
  await page.keyboard.press('Pause');
  await page.waitForFunction(() => !document.getElementById('paused-sign').hidden, hung);
  await quietFor(page, 3000);
  assert.equal((await controls(page)).shown, true);
  // The sign sits in the picture's corner, readable.
  const sign = await page.$eval('#paused-sign', e => e.getBoundingClientRect().toJSON());
  assert.ok(overlap({ x: sign.x, y: sign.y, w: sign.width, h: sign.height }, await canvasBox(page)) > 0);
  await page.keyboard.press(' ');
  await page.waitForFunction(() => document.getElementById('paused-sign').hidden, hung);
  await quietFor(page, 3000);
  assert.equal((await controls(page)).shown, false);
  assert.deepEqual(problems, []);
  await close();
});

test('the position line stands whole above the controls while they lie over the picture', async () => {
  const { page, problems, close } = await openPage(browser.browser, 800, 600);
  await watchInput(page);
  // Held, the page's clock stands still: the line the volume key shows stays.
  await onTheCube(page);
  await page.keyboard.press('9');
  await page.mouse.move(400, 200);
  const at = async () => {
    await animationFrames(page, 3);
    const drawn = await page.evaluate(() => kelmoriTest.drawn());
    const [font8, font16] = await page.evaluate(() => [kelmoriTest.font(8), kelmoriTest.font(16)]);
    assert.equal(drawn.height, 200);
    // The line's text row (from 1) on the canvas's picture, the rows a canvas row is high, and
    // the top of what lies over the picture's foot: the bar, or beside it the timeline's bar.
    const row = screenRows(drawn, font8, font16).findIndex(text => /volume 90$/.test(text.trim())) + 1;
    const picture = await canvasBox(page);
    const over = await page.evaluate(() => {
      const bar = document.getElementById('controls');
      const beside = bar.dataset.mode === 'beside';
      const element = beside ? document.getElementById('bar-slot') : bar;
      const shown = bar.dataset[beside ? 'overShown' : 'shown'] === 'true';
      return shown ? element.getBoundingClientRect().top : Infinity;
    });
    return { row, scale: picture.h / drawn.height, foot: picture.y + picture.h, over };
  };
  // Where its box's foot is, in CSS pixels, on text row `row`: a cell and a half below the
  // text's top.
  const foot = ({ scale, foot }, row) => foot - (200 - ((row - 1) * 8 + 12)) * scale;
  for (const [width, height, mode] of [[800, 600, 'over'], [1280, 960, 'over'],
                                        [1280, 800, 'beside'], [600, 800, 'below']]) {
    await page.setViewport({ width, height });
    await animationFrames(page, 3);
    assert.equal((await controls(page)).mode, mode, `${width}x${height}`);
    // The pointer resting on the bar's time keeps it on view.
    const time = await page.$eval('.bar-time', e => e.getBoundingClientRect().toJSON());
    await page.mouse.move(time.x + time.width / 2, time.y + time.height / 2);
    const line = await at();
    if (mode === 'below') {
      // Nothing over the picture: the line where it always stands, the row before the last.
      assert.equal(line.row, 24, `${width}x${height}`);
      continue;
    }
    // Wholly above the bar, on the lowest row of the text grid that is.
    assert.ok(line.over < line.foot, `${width}x${height}: nothing over the picture's foot`);
    assert.ok(foot(line, line.row) <= line.over + 0.5 && foot(line, line.row + 1) > line.over + 0.5,
              `${width}x${height}: the line on row ${line.row}, its foot at ${foot(line, line.row)} px, ` +
              `the bar's top at ${line.over} px`);
  }
  // Hidden, the bar covers nothing: the line goes back to its row.
  await page.setViewport({ width: 800, height: 600 });
  await page.mouse.move(400, 200);
  await quietFor(page, 3000);
  assert.equal((await controls(page)).shown, false);
  assert.equal((await at()).row, 24);
  assert.deepEqual(problems, []);
  await close();
});

// Where the screenshots go, for a look at them.
const shots = join(siteDir, '..', 'screenshots');

for (const [width, height] of [[1280, 960], [390, 844]]) {
  test(`${width}x${height}, 3 s after the last input: no control over the picture, the caption whole`, async () => {
    const { page, problems, close } = await openPage(browser.browser, width, height);
    await watchInput(page);
    await onTheCube(page);
    await quietFor(page, 3000);
    const shot = await page.screenshot();
    mkdirSync(shots, { recursive: true });
    writeFileSync(join(shots, `page-${engine}-${width}x${height}.png`), shot);
    // The picture's pixels are the same with the controls gone altogether.
    const withControls = await screenshotPixels(page);
    await page.$eval('#controls', e => { e.hidden = true; });
    const without = await screenshotPixels(page);
    await page.$eval('#controls', e => { e.hidden = false; });
    const box = await canvasBox(page);
    let differing = 0;
    for (let y = Math.ceil(box.y); y < Math.floor(box.y + box.h); ++y) {
      for (let x = Math.ceil(box.x); x < Math.floor(box.x + box.w); ++x) {
        const at = (y * without.width + x) * 4;
        for (let c = 0; c < 3; ++c) differing += withControls.rgba[at + c] !== without.rgba[at + c];
      }
    }
    assert.equal(differing, 0, `${differing} colour values of the picture differ`);
    // And the picture on the canvas carries the caption, all 38 characters of it.
    const [drawn, font8, font16] = await page.evaluate(() =>
      [kelmoriTest.drawn(), kelmoriTest.font(8), kelmoriTest.font(16)]);
    assert.equal(screenRows(drawn, font8, font16)[0], 'Rigtige m\x91nd laver selv deres 3d-motor');
    assert.deepEqual(problems, []);
    await close();
  });
}

const focused = page => page.evaluate(() => {
  const e = document.activeElement;
  const style = getComputedStyle(e);
  return { id: e.id, ring: e.matches(':focus-visible') && style.outlineStyle !== 'none' &&
                         parseFloat(style.outlineWidth) >= 2 };
});

test('the keyboard: Tab and Shift+Tab between Start and the controls, Enter and Space work them', async t => {
  const { page, problems, close } = await openPage(browser.browser);
  // The closing screen: the run ends a few seconds after the start.
  await ready(page, server.url + '?t=62');
  const state = async () => (await status(page)).state;
  const demoKeys = async () => (await status(page)).demoKeys;
  const pressed = () => page.$eval('#mute', e => e.getAttribute('aria-pressed'));

  // Tab, or Shift+Tab: where the focus goes, with its ring.
  const tab = async (shift = false) => {
    if (shift) await page.keyboard.down('Shift');
    await page.keyboard.press('Tab');
    if (shift) await page.keyboard.up('Shift');
    const now = await focused(page);
    assert.ok(now.ring, `no focus ring on ${now.id}`);
    return now.id;
  };

  await t.test('on the start screen nothing starts the demo but a key or Start', async () => {
    const order = [];
    for (const shift of [false, false, false, false, false, false, true, true, true, true, true]) {
      order.push(await tab(shift));
    }
    assert.deepEqual(order, ['start-button', 'timeline', 'speed', 'look', 'fullscreen', 'mute',
                             'fullscreen', 'look', 'speed', 'timeline', 'start-button']);
    for (let i = 0; i < 5; ++i) await tab();
    assert.equal((await focused(page)).id, 'mute');
    await page.keyboard.press('Enter');
    assert.equal(await pressed(), 'true');
    await page.keyboard.press(' ');
    assert.equal(await pressed(), 'false');
    assert.equal(await tab(true), 'fullscreen');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.fullscreenElement !== null, hung);
    await page.keyboard.press(' ');
    await page.waitForFunction(() => document.fullscreenElement === null, hung);
    await animationFrames(page, 5);
    assert.equal(await state(), 0);
    // Start, from the keyboard.
    for (let i = 0; i < 3; ++i) await tab(true);
    assert.equal(await tab(true), 'start-button');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => kelmoriTest.status().state === 1, hung);
    assert.equal(await demoKeys(), 0);
  });

  await t.test('while the demo plays, the controls take Enter and Space; other keys are the demo\'s', async () => {
    assert.deepEqual([await tab(), await tab(), await tab(), await tab(), await tab()],
                     ['timeline', 'speed', 'look', 'fullscreen', 'mute']);
    assert.equal((await controls(page)).shown, true);
    await page.keyboard.press('Enter');
    assert.equal(await pressed(), 'true');
    await page.keyboard.press(' ');
    assert.equal(await pressed(), 'false');
    await animationFrames(page, 3);
    assert.equal(await demoKeys(), 0);
    // A key for the demo: it gets it, and the keyboard leaves the controls for the picture,
    // from where the next Tab comes back to them.
    await page.keyboard.press('KeyA');
    await page.waitForFunction(() => kelmoriTest.status().demoKeys === 1, hung);
    assert.equal((await focused(page)).id, 'screen');
  });

  await t.test('after the end Tab moves the focus and plays nothing', async () => {
    await page.waitForFunction(() => kelmoriTest.status().state === 2, hung);
    assert.deepEqual([await tab(), await tab()], ['again', 'timeline']);
    await animationFrames(page, 5);
    assert.equal(await state(), 2);
    assert.equal(await tab(true), 'again');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => kelmoriTest.status().state === 1, hung);
  });
  assert.deepEqual(problems, []);
  await close();
});

test('playing and paused, Tab and Shift+Tab go both ways through the controls; a modifier alone is no key', async () => {
  const { page, problems, close } = await openPage(browser.browser, 1280, 960);
  await ready(page, server.url + '?t=20&mute');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => kelmoriTest.status().pageCopies > 10, hung);
  const paused = () => page.$eval('#paused-sign', e => !e.hidden);
  const demoKeys = async () => (await status(page)).demoKeys;
  // Where each Tab ('on') or Shift+Tab ('back') takes the focus.
  const order = async steps => {
    const found = [];
    for (const step of steps) {
      if (step === 'back') await page.keyboard.down('Shift');
      await page.keyboard.press('Tab');
      if (step === 'back') await page.keyboard.up('Shift');
      found.push((await focused(page)).id);
    }
    return found;
  };
  const bothWays = ['mute', 'fullscreen', 'look', 'speed', 'look', 'fullscreen', 'mute'];
  // A key for the demo leaves the keyboard outside the controls: from there both ways.
  for (const [key, pausing] of [['KeyA', false], ['Pause', true]]) {
    await page.keyboard.press(key);
    await page.waitForFunction(() => !document.getElementById('controls').contains(document.activeElement), hung);
    await page.waitForFunction(on => !document.getElementById('paused-sign').hidden === on, hung, pausing);
    const keys = await demoKeys();
    for (const modifier of ['Shift', 'Control', 'Alt', 'Meta']) await page.keyboard.press(modifier);
    assert.ok(['screen', ''].includes((await focused(page)).id), 'a modifier took the focus');
    assert.deepEqual(await order(['back', 'back', 'back', 'back', 'on', 'on', 'on']), bothWays);
    await animationFrames(page, 10);
    assert.equal(await demoKeys(), keys, 'a modifier or Tab reached the demo');
    assert.equal(await paused(), pausing, 'a modifier or Tab ended the pause');
  }
  await page.keyboard.press('KeyB');
  await page.waitForFunction(() => document.getElementById('paused-sign').hidden, hung);
  assert.deepEqual(problems, []);
  await close();
});

// The controls as a screen reader has them: Chromium's accessibility tree; in Firefox, whose
// tree puppeteer cannot read over WebDriver BiDi, its accessible names through the ARIA query
// and the states from the attributes it reads them from.
async function accessible(page) {
  if (chromium) {
    const tree = await page.accessibility.snapshot();
    const found = [];
    const walk = node => {
      if (['button', 'image', 'status'].includes(node.role)) {
        found.push({ role: node.role, name: node.name, pressed: node.pressed, description: node.description });
      }
      for (const child of node.children || []) walk(child);
    };
    walk(tree);
    return found;
  }
  const found = [];
  const describe = (handle, role) => handle.evaluate((e, role) => {
    const pressed = e.getAttribute('aria-pressed');
    const describedBy = e.getAttribute('aria-describedby');
    return {
      role,
      name: role === 'status' ? '' : e.getAttribute('aria-label') ?? e.textContent.trim(),
      pressed: pressed === null ? undefined : pressed === 'true',
      description: describedBy ? document.getElementById(describedBy).textContent : undefined,
    };
  }, role);
  for (const role of ['button', 'status']) {
    for (const handle of await page.$$(`::-p-aria([role="${role}"])`)) {
      found.push(await describe(handle, role));
    }
  }
  for (const handle of await page.$$('::-p-aria([name="The demo"])')) {
    found.push(await describe(handle, 'image'));
  }
  return found;
}
const named = (list, role, name) => list.find(node => node.role === role && node.name === name);

test('a screen reader: one name and state per control, the canvas described by its part', async () => {
  const { page, problems, close } = await openPage(browser.browser);
  await ready(page, server.url + '?t=30');
  let tree = await accessible(page);
  assert.ok(named(tree, 'button', 'Start'), JSON.stringify(tree));
  assert.ok(named(tree, 'button', 'Full screen'), JSON.stringify(tree));
  assert.ok(named(tree, 'button', 'Look: sharp'), JSON.stringify(tree));
  assert.ok(named(tree, 'button', 'Speed: ×1'), JSON.stringify(tree));
  assert.equal(named(tree, 'button', 'Mute').pressed, false);
  assert.ok(tree.some(node => node.role === 'status'), 'no live region');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => document.getElementById('on-view').textContent !== '', hung);
  // Held in the star, however long the browser takes to go full screen on a busy machine.
  await page.keyboard.press('Pause');
  await page.waitForFunction(() => !document.getElementById('paused-sign').hidden, hung);
  await page.keyboard.press('m');
  await page.keyboard.press('BracketLeft');
  await page.waitForFunction(() => document.getElementById('speed').getAttribute('aria-label') === 'Speed: ×0.75', hung);
  await clickControl(page, '#fullscreen');
  // Once the browser has said that the page is full screen.
  await page.waitForFunction(() => document.getElementById('fullscreen').classList.contains('on'), hung);
  tree = await accessible(page);
  assert.equal(named(tree, 'button', 'Mute').pressed, true);
  assert.ok(named(tree, 'button', 'Exit full screen'), JSON.stringify(tree));
  assert.ok(!named(tree, 'button', 'Full screen'));
  assert.ok(named(tree, 'button', 'Speed: ×0.75'), JSON.stringify(tree));
  assert.ok(!named(tree, 'button', 'Speed: ×1'));
  assert.match(named(tree, 'image', 'The demo').description, /^the star: /);
  await clickControl(page, '#fullscreen');
  await page.waitForFunction(() => !document.getElementById('fullscreen').classList.contains('on'), hung);
  assert.ok(named(await accessible(page), 'button', 'Full screen'));
  assert.deepEqual(problems, []);
  await close();
});

// The speed button: named by the speed, which ?speed, the speed keys and its own clicks set (a
// click one step faster, from ×4 round to ×0.25); set on the start screen, also while a run
// waits ahead at ?t's moment, the run plays at it, from that moment; Play again keeps it.
test('the speed button: named by the speed that ?speed, the keys and its clicks set; the run plays at it', async t => {
  const speedName = page => page.$eval('#speed', e => e.getAttribute('aria-label'));
  // The button says `speed`; `playing`: the demo's clock runs at it too.
  const at = async (page, speed, playing) => {
    await page.waitForFunction(s => document.getElementById('speed').getAttribute('aria-label') === `Speed: ×${s}`,
                               hung, speed);
    if (playing) await page.waitForFunction(s => kelmoriTest.status().speed === Number(s), hung, speed);
  };
  const { page, problems, close } = await openPage(browser.browser);

  await t.test('clicked before a run at ?t=47 waits ahead: it plays from 47 at the speed', async () => {
    await ready(page, server.url + '?t=47&speed=3&mute');
    assert.equal(await speedName(page), 'Speed: ×3');
    await page.click('#speed');
    await at(page, '4');
    await page.click('#speed');
    await at(page, '0.25');
    await page.click('#start-button');
    await at(page, '0.25', true);
    const position = await page.evaluate(() => Module._kelmori_position());
    assert.ok(position >= 47 && position < 48, `${position} s`);
  });

  await t.test('the keys and clicks while it plays, each said once', async () => {
    await ready(page, server.url + '?t=62&speed=0.5&mute');
    await page.click('#speed');
    await at(page, '0.75');
    await page.click('#start-button');
    await at(page, '0.75', true);
    for (const [how, speed] of [[']', '1'], ['}', '2'], ['click', '3'], ['{', '1.5'], ['Backspace', '1'],
                                ['[', '0.75'], ['click', '1']]) {
      const said = (await page.evaluate(() => kelmoriTest.announced())).length;
      if (how === 'click') await clickControl(page, '#speed'); else await page.keyboard.press(how);
      await at(page, speed, true);
      assert.deepEqual((await page.evaluate(() => kelmoriTest.announced())).slice(said), [`Speed ×${speed}`]);
    }
  });

  await t.test('after the end it says the speed, and Play again plays at it', async () => {
    await page.keyboard.press('}');
    await page.keyboard.press('}');
    await at(page, '4', true);
    await page.waitForFunction(() => kelmoriTest.status().phase === 'ended', hung);
    assert.equal(await speedName(page), 'Speed: ×4');
    await page.click('#again');
    await page.waitForFunction(() => kelmoriTest.status().phase === 'running', hung);
    await at(page, '4', true);
  });
  assert.deepEqual(problems, []);
  await close();
});

// WCAG's contrast of two sRGB colours.
function contrast(a, b) {
  const luminance = rgb => {
    const [r, g, b2] = rgb.map(v => {
      const c = v / 255;
      return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * b2;
  };
  const [high, low] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (high + 0.05) / (low + 0.05);
}

test('shown, the controls\' text and marks stand out at least 4.5:1 over any picture', async () => {
  const { page, problems, close } = await openPage(browser.browser);
  await ready(page, server.url + '?mute');
  await page.keyboard.press('Enter');
  await page.keyboard.press('Pause');
  await page.waitForFunction(() => !document.getElementById('paused-sign').hidden, hung);
  // Each control's colour, and the backgrounds between it and the picture, innermost first.
  const layers = await page.$$eval('#controls button, #paused-sign, #start-button, #again', elements =>
    elements.map(e => {
      const rgba = text => (text.match(/[\d.]+/g) || []).map(Number);
      const backgrounds = [];
      for (let at = e; at && at !== document.body; at = at.parentElement) {
        backgrounds.push(rgba(getComputedStyle(at).backgroundColor));
      }
      return { id: e.id, colour: rgba(getComputedStyle(e).color), backgrounds };
    }));
  for (const { id, colour, backgrounds } of layers) {
    // The worst picture under a see-through background is all white or all black.
    for (const under of [[255, 255, 255], [0, 0, 0]]) {
      let shade = under;
      for (const [r, g, b, a = 1] of [...backgrounds].reverse()) {
        shade = [r, g, b].map((v, i) => v * a + shade[i] * (1 - a));
      }
      const ratio = contrast(colour.slice(0, 3), shade);
      assert.ok(ratio >= 4.5, `${id}: ${ratio.toFixed(2)}:1 over ${under}`);
    }
  }
  assert.deepEqual(problems, []);
  await close();
});

test('on a phone the start screen speaks of taps', async t => {
  if (!chromium) {
    t.skip('Firefox over WebDriver BiDi has no touch screen to emulate (pointer: coarse)');
    return;
  }
  const { page, problems, close } = await openPage(browser.browser);
  await page.setViewport({ width: 390, height: 844, hasTouch: true, isMobile: true });
  await ready(page, server.url);
  assert.equal(await page.$eval('#how', e => e.textContent), 'Tap to start, with sound.');
  assert.equal(await page.$eval('#touch-hints', e => e.hidden), false);
  assert.equal(await page.$eval('#keys', e => e.hidden), true);
  assert.equal((await controls(page)).mode, 'below');
  assert.deepEqual(problems, []);
  await close();
});

// The web page in headless Chromium, served from its static folder alone:
// the frames against the reference data, the keyboard, the end of the demo,
// run-time and usage errors, and the picture on the screen.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { Ended, LaunchBrowser, OpenDemo, ShownAtLeast, Serve } from './harness.mjs';

const root = fileURLToPath(new URL('../..', import.meta.url));
const site = process.env.TORUSDEMO_SITE || `${root}build-web`;
const reference = `${root}tests/data/reference`;

let server;
let browser;
before(async () => {
  server = await Serve(site);
  browser = await LaunchBrowser();
});
after(async () => {
  await browser?.close();
  server?.close();
});

const kWidth = 320;
const kHeight = 200;
const frames = JSON.parse(readFileSync(`${reference}/frames.json`, 'utf8'));
// The glyphs depend on the font, so the reference leaves the text cells 0.
function MaskTextCells(pixels) {
  const masked = Uint8Array.from(pixels);
  for (const { x, y } of frames.mask_cells_8x8) {
    for (let r = 0; r < 8; ++r) masked.fill(0, (y + r) * kWidth + x, (y + r) * kWidth + x + 8);
  }
  return masked;
}
const InTextCell = (x, y) => frames.mask_cells_8x8.some((c) => x >= c.x && x < c.x + 8 && y >= c.y && y < c.y + 8);

async function TextScreen(page) {
  return page.evaluate(() => ({
    shown: !document.getElementById('text').hidden && document.getElementById('picture').hidden,
    lines: document.getElementById('text').textContent.split('\n'),
    again: !document.getElementById('again').hidden,
  }));
}

function AssertEmptyTextScreen(screen) {
  assert.ok(screen.shown, 'the text screen replaces the picture');
  assert.deepEqual(screen.lines, Array(25).fill(' '.repeat(80)));
  assert.ok(screen.again, 'the page offers to run the demo again');
}

for (const plain of ['', '&plain=1']) {
  test(`frames 1, 2, 3 and 30 equal the reference outside the text cells, with the palette; frames=30 ends it${plain}`, async () => {
    const kept = [1, 2, 3, 30];
    const { page, stray } = await OpenDemo(browser, server.origin, `?frames=30&fps=0${plain}`, { keep: kept });
    await Ended(page);
    const { shown, exitCode } = await page.evaluate(() => ({ shown: window.shown, exitCode: window.torusdemoExitCode }));
    assert.equal(exitCode, 0);
    assert.equal(shown.count, 30, 'frame 30 is the last');
    const palette = JSON.parse(readFileSync(`${reference}/state-000001.json`, 'utf8')).Palette.flat();
    for (const n of kept) {
      const expected = readFileSync(`${reference}/frame-${String(n).padStart(6, '0')}.bin`);
      const ours = MaskTextCells(shown.frames[n].pixels);
      const differing = ours.reduce((count, v, i) => count + (v !== expected[i]), 0);
      const first = ours.findIndex((v, i) => v !== expected[i]);
      assert.equal(differing, 0, `frame ${n}: ${differing} pixels differ, the first at (${first % kWidth}, ${Math.floor(first / kWidth)})`);
      assert.deepEqual(Array.from(shown.frames[n].dac), palette, `frame ${n}: colour registers`);
    }
    AssertEmptyTextScreen(await TextScreen(page));
    assert.deepEqual(stray, []);
    await page.close();
  });
}

test('a lone Shift does not end the demo, a hidden tab pauses it, any other key ends it; then it runs again', async () => {
  const { page, stray } = await OpenDemo(browser, server.origin, '?fps=0');
  await ShownAtLeast(page, 3);
  await page.keyboard.press('Shift');
  const afterShift = await page.evaluate(() => window.shown.count);
  await ShownAtLeast(page, afterShift + 10);
  assert.equal(await page.evaluate(() => window.torusdemoExitCode), undefined, 'still running after Shift');

  // No frame runs while the tab is hidden.
  const SetHidden = (hidden) => page.evaluate((h) => {
    if (h) Object.defineProperty(document, 'hidden', { configurable: true, get: () => true });
    else delete document.hidden;
    document.dispatchEvent(new Event('visibilitychange'));
  }, hidden);
  await SetHidden(true);
  const whenHidden = await page.evaluate(() => window.shown.count);
  await page.waitForTimeout(300);
  const paused = await page.evaluate(() => window.shown.count);
  assert.ok(paused <= whenHidden + 1, `${paused - whenHidden} frames while hidden`);
  await SetHidden(false);
  await ShownAtLeast(page, paused + 10);

  await page.keyboard.press('KeyQ');
  await Ended(page);
  assert.equal(await page.evaluate(() => window.torusdemoExitCode), 0);
  AssertEmptyTextScreen(await TextScreen(page));

  // A second run starts from frame 1 with a fresh machine.
  await page.evaluate(() => { window.shown.count = 0; });
  await page.click('#again');
  await page.waitForFunction(() => window.shown.count >= 1 && window.torusdemoExitCode === undefined);
  await page.keyboard.press('Enter');
  await Ended(page);
  assert.equal(await page.evaluate(() => window.torusdemoExitCode), 0);
  assert.deepEqual(stray, []);
  await page.close();
});

test('run-time errors and bad parameters show their message in the text screen and set the exit code', async () => {
  const cases = [
    { query: '?heap=1000', code: 203, message: /^Runtime error 203 at [0-9A-F]{4}:[0-9A-F]{4}\.$/ },
    { query: '?frames=0', code: 2, message: /^torusdemo: --frames: expected a whole number from 1 up, got '0'$/ },
    { query: '?fps=fast', code: 2, message: /^torusdemo: --fps: expected a whole number from 0 to 1000/ },
    { query: '?frames=3%00abc', code: 2, message: /^torusdemo: --frames: expected a whole number from 1 up, got '3\\0abc'$/ },
    { query: '?heap=2000000', code: 2, message: /^torusdemo: --heap: / },
    { query: '?verify=16', code: 2, message: /^torusdemo: --verify: expected a whole number from 1 to 15, got '16'$/ },
    { query: '?verify&frames=3', code: 2, message: /^torusdemo: --frames cannot go with --verify/ },
    { query: '?plain=yes', code: 2, message: /^torusdemo: option '--plain' doesn't take a value$/ },
  ];
  for (const { query, code, message } of cases) {
    const { page, stray } = await OpenDemo(browser, server.origin, query);
    await Ended(page);
    assert.equal(await page.evaluate(() => window.torusdemoExitCode), code, query);
    const screen = await TextScreen(page);
    assert.ok(screen.shown, `${query}: the text screen shows`);
    assert.match(screen.lines[0].trimEnd(), message, query);
    assert.equal(screen.lines.length, 25);
    assert.deepEqual(stray, [], query);
    await page.close();
  }
});

test('verify runs headless through two epochs, its progress and outcome in the text screen', async () => {
  const { page, stray } = await OpenDemo(browser, server.origin, '?verify=2');
  const Lines = () => page.evaluate(() => document.getElementById('text').textContent.split('\n').map((l) => l.trimEnd()));
  await page.waitForFunction(
    () => /^frame \d+ of 65657 \(\d+%\), \d+ frames\/s, \d+:\d\d left/.test(document.getElementById('text').textContent),
    null, { timeout: 120000 });
  await page.waitForFunction(() => window.torusdemoExitCode !== undefined, null, { timeout: 120000 });
  assert.equal(await page.evaluate(() => window.torusdemoExitCode), 0);
  // The progress line is gone; the outcome stays.
  assert.deepEqual(await Lines(), ['every frame exact: 241 of 241', ...Array(24).fill('')]);
  const screen = await TextScreen(page);
  assert.ok(screen.shown && screen.again);
  assert.equal(await page.evaluate(() => window.shown.count), 0, 'no frame is handed to the page');
  assert.deepEqual(stray, []);
  await page.close();
});

test('the picture fills the window at 4:3 on black, each colour where the frame has it', async () => {
  // A 1000 x 600 window holds an 800 x 600 picture between bars of 100.
  // One frame a second leaves time to take the screenshot of frame 2.
  const { page, stray } = await OpenDemo(browser, server.origin, '?fps=1', {
    keep: [2], viewport: { width: 1000, height: 600 },
  });
  await ShownAtLeast(page, 2);
  const png = await page.screenshot();
  const { count, frame } = await page.evaluate(() => ({ count: window.shown.count, frame: window.shown.frames[2] }));
  assert.equal(count, 2, 'the screenshot was taken while frame 2 was shown');
  const shot = await page.evaluate(async (data) => {
    const image = await createImageBitmap(new Blob([Uint8Array.from(atob(data), (c) => c.charCodeAt(0))]));
    const canvas = new OffscreenCanvas(image.width, image.height);
    const context = canvas.getContext('2d');
    context.drawImage(image, 0, 0);
    return { width: image.width, height: image.height, rgba: new Uint8Array(context.getImageData(0, 0, image.width, image.height).data.buffer) };
  }, png.toString('base64'));
  assert.deepEqual([shot.width, shot.height], [1000, 600]);
  const At = (x, y) => Array.from(shot.rgba.subarray((y * shot.width + x) * 4, (y * shot.width + x) * 4 + 3));

  for (const [x, y] of [[0, 0], [99, 300], [900, 599], [999, 0]]) assert.deepEqual(At(x, y), [0, 0, 0], `bar at (${x}, ${y})`);
  // The frame is enlarged to 960 x 600 by whole factors, then smoothly to
  // 800 x 600: a frame pixel whose left and right neighbours share its colour
  // shows that colour at the centre of its 2.5 x 3 area, give or take a step.
  const Colour = (index) => Array.from(frame.dac.subarray(3 * index, 3 * index + 3)).map((v) => Math.floor((v * 255 + 31) / 63));
  const checked = { background: 0, text: 0, torus: 0 };
  const wrong = [];
  for (let y = 0; y < kHeight; ++y) {
    for (let x = 1; x < kWidth - 1; ++x) {
      const index = frame.pixels[y * kWidth + x];
      const uniform = frame.pixels[y * kWidth + x - 1] === index && frame.pixels[y * kWidth + x + 1] === index;
      if (!uniform) continue;
      const seen = At(Math.floor(100 + (x + 0.5) * 2.5), Math.floor((y + 0.5) * 3));
      const expected = Colour(index);
      if (seen.some((v, i) => Math.abs(v - expected[i]) > 1)) wrong.push({ x, y, index, seen, expected });
      if (InTextCell(x, y)) checked.text += index === 100;
      else if (index === 15) checked.background += 1;
      else checked.torus += 1;
    }
  }
  assert.deepEqual(wrong.slice(0, 5), [], `${wrong.length} pixels show another colour`);
  for (const [kind, n] of Object.entries(checked)) assert.ok(n > 100, `${kind}: only ${n} pixels checked`);
  assert.deepEqual(stray, []);
  await page.close();
});

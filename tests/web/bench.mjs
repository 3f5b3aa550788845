// The page's figures in headless Chromium: the time from the start of the
// page load to frame 1, the frame time at fps=0 (the median interval
// between frames, each frame still handing control back to the browser), and
// the time verify takes.
import { fileURLToPath } from 'node:url';

import { Ended, LaunchBrowser, OpenDemo, Serve } from './harness.mjs';

const kLoads = 5;
const kFrames = 1000;

const Median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};

const site = process.env.TORUSDEMO_SITE || fileURLToPath(new URL('../../build-web', import.meta.url));
const server = await Serve(site);
const browser = await LaunchBrowser();
try {
  // Times on the page's clock, which starts with the navigation.
  const firstFrame = [];
  for (let i = 0; i < kLoads; ++i) {
    const { page } = await OpenDemo(browser, server.origin, '?frames=1');
    await Ended(page);
    firstFrame.push(await page.evaluate(() => window.shown.times[0]));
    await page.close();
  }
  console.log(`page load to frame 1: median ${Median(firstFrame).toFixed(1)} ms over ${kLoads} loads ` +
              `(${firstFrame.map((t) => t.toFixed(0)).join(', ')})`);

  // Frames 1 to 1000, and 1000 more once the browser's optimising compiler
  // has taken over the hot code.
  const { page } = await OpenDemo(browser, server.origin, `?fps=0&frames=${2 * kFrames + 1}`);
  await Ended(page);
  const times = await page.evaluate(() => window.shown.times);
  const intervals = times.slice(1).map((t, i) => t - times[i]);
  for (const [first, label] of [[0, 'frames 1-1000'], [kFrames, 'frames 1001-2000']]) {
    const part = intervals.slice(first, first + kFrames);
    // The browser's clock ticks in steps of 0.1 ms here; the mean is finer.
    const mean = part.reduce((sum, t) => sum + t, 0) / part.length;
    console.log(`frame at fps=0, ${label}: median ${(Median(part) * 1000).toFixed(0)} us, ` +
                `mean ${(mean * 1000).toFixed(0)} us, fastest ${(Math.min(...part) * 1000).toFixed(0)} us`);
  }
  await page.close();

  // verify: every distinct frame, headless, on the page's clock.
  {
    const { page } = await OpenDemo(browser, server.origin, '?verify');
    await page.waitForFunction(() => window.torusdemoExitCode !== undefined, null, { timeout: 0 });
    const { seconds, outcome } = await page.evaluate(() => ({
      seconds: performance.now() / 1000,
      outcome: document.getElementById('text').textContent.split('\n')[0].trimEnd(),
    }));
    console.log(`verify: ${outcome}, ${seconds.toFixed(1)} s from the page load`);
    await page.close();
  }
} finally {
  await browser.close();
  server.close();
}

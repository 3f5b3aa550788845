// The page's figures in headless Chromium: the time from the start of the
// page load to frame 1, and the frame time at fps=0 (the median interval
// between frames, each frame still handing control back to the browser).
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

  const { page } = await OpenDemo(browser, server.origin, `?fps=0&frames=${kFrames + 1}`);
  await Ended(page);
  const times = await page.evaluate(() => window.shown.times);
  const intervals = times.slice(1).map((t, i) => t - times[i]);
  // The browser's clock ticks in steps of 0.1 ms here; the mean is finer.
  const mean = (times[times.length - 1] - times[0]) / intervals.length;
  console.log(`frame at fps=0 over ${intervals.length} frames: median ${(Median(intervals) * 1000).toFixed(0)} us, ` +
              `mean ${(mean * 1000).toFixed(0)} us, fastest ${(Math.min(...intervals) * 1000).toFixed(0)} us`);
  await page.close();
} finally {
  await browser.close();
  server.close();
}

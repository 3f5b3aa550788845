// Serves the web page's static folder on 127.0.0.1 and drives the system's
// Chromium (never a downloaded browser) with playwright-core.
import { spawn } from 'node:child_process';
import { chromium } from 'playwright-core';

// A plain static file server over the folder alone, as any web host would be.
export async function Serve(folder) {
  const server = spawn('python3', ['-u', '-m', 'http.server', '0', '--bind', '127.0.0.1', '--directory', folder], {
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  const port = await new Promise((resolve, reject) => {
    let output = '';
    server.stdout.on('data', (chunk) => {
      output += chunk;
      const match = /port (\d+)/.exec(output);
      if (match) resolve(Number(match[1]));
    });
    server.stderr.resume();  // the request log
    server.on('exit', (code) => reject(new Error(`the web server stopped with code ${code}: ${output}`)));
  });
  return { origin: `http://127.0.0.1:${port}`, close: () => server.kill() };
}

export async function LaunchBrowser() {
  return chromium.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    // Chromium's sandbox cannot start as root.
    chromiumSandbox: process.getuid() !== 0,
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync'],
  });
}

// Opens the page with `query`, with a frame hook that keeps the frames asked
// for and the time of each frame. Every request must stay on the server.
export async function OpenDemo(browser, origin, query, { keep = [], viewport = { width: 800, height: 600 } } = {}) {
  const page = await browser.newPage({ viewport, deviceScaleFactor: 1 });
  const stray = [];
  page.on('request', (request) => {
    if (!request.url().startsWith(`${origin}/`)) stray.push(request.url());
  });
  page.on('response', (response) => {
    if (response.status() >= 400) stray.push(`${response.status()} ${response.url()}`);
  });
  page.on('pageerror', (error) => stray.push(`page error: ${error.message}`));
  await page.addInitScript((kept) => {
    window.shown = { count: 0, times: [], frames: {} };
    window.torusdemoFrame = (number, pixels, dac) => {
      window.shown.count = number;
      window.shown.times.push(performance.now());
      if (kept.includes(number)) window.shown.frames[number] = { pixels, dac };
    };
  }, keep);
  await page.goto(`${origin}/index.html${query}`);
  return { page, stray };
}

export const Ended = (page) => page.waitForFunction(() => window.torusdemoExitCode !== undefined);
export const ShownAtLeast = (page, n) => page.waitForFunction((count) => window.shown.count >= count, n);

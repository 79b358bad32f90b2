// The shared launcher of the UI tests: Debian's chromium (found on PATH, never downloaded)
// driven by playwright-core, headless, with nothing reaching out to the network.

import { execFileSync } from 'node:child_process';
import { chromium } from 'playwright-core';

/** The chromium on PATH. */
export function chromiumPath() {
  const found = execFileSync('sh', ['-c', 'command -v chromium || command -v chromium-browser'], { encoding: 'utf8' }).trim();
  if (!found) throw new Error('chromium is not installed (apt-get install chromium)');
  return found;
}

export const LAUNCH_ARGS = [
  '--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync',
];

/** Starts the browser. */
export async function launch() {
  const args = [...LAUNCH_ARGS];
  if (typeof process.getuid === 'function' && process.getuid() === 0) args.push('--no-sandbox');
  return chromium.launch({ executablePath: chromiumPath(), args, headless: true });
}

/**
 * A new page of the frame, with what the page logged kept for the test.
 * @param {import('playwright-core').Browser} browser
 * @param {object} [options]
 * @param {'light'|'dark'} [options.colorScheme]
 * @param {'reduce'|'no-preference'} [options.reducedMotion]
 * @param {{width: number, height: number}} [options.viewport]
 * @param {Record<string, string>} [options.storage] local storage values set before the page runs
 * @param {string} [options.platform] what navigator.platform says ("MacIntel" for a Mac)
 */
export async function openPage(browser, {
  colorScheme = 'light', reducedMotion = 'reduce', viewport = { width: 1280, height: 800 }, storage = null, platform = null,
} = {}) {
  const context = await browser.newContext({ colorScheme, reducedMotion, viewport, locale: 'it-IT' });
  if (storage) {
    await context.addInitScript((values) => {
      for (const [name, value] of Object.entries(values)) localStorage.setItem(name, value);
    }, storage);
  }
  if (platform) {
    await context.addInitScript((name) => {
      Object.defineProperty(Navigator.prototype, 'platform', { get: () => name, configurable: true });
    }, platform);
  }
  const page = await context.newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push(`pageerror: ${error.message}`));
  page.on('console', (message) => {
    // A failed load is kept with its address below, from the answer itself.
    if (message.type() === 'error' && !message.text().startsWith('Failed to load resource')) {
      problems.push(`console: ${message.text()}`);
    }
  });
  page.on('response', (response) => {
    const address = new URL(response.url());
    if (response.status() >= 400 && address.pathname !== '/favicon.ico') {
      problems.push(`${response.status()} ${address.pathname}`);
    }
  });
  return { context, page, problems };
}

/** Opens the frame and waits until it has started. */
export async function openFrame(page, url) {
  await page.goto(url);
  await page.waitForFunction(() => document.documentElement.dataset.ready === 'true');
}

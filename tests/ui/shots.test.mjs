// The frame with the real screens, as it looks in light and dark mode: screenshots go to
// /tmp/shots/ to be looked at. Also the welcome of the first launch, shown once.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, statSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { startServer, WEB } from './helpers/server.mjs';
import { launch, openPage, openFrame } from './helpers/browser.mjs';

const TIMEOUT = { timeout: 60_000 };
const SHOTS = process.env.ZOLVIRA_SHOTS ?? path.join(os.tmpdir(), 'shots');
let server;
let browser;

before(async () => {
  mkdirSync(SHOTS, { recursive: true });
  server = await startServer();
  browser = await launch();
});

after(async () => {
  await browser?.close();
  await server?.close();
});

for (const colorScheme of ['light', 'dark']) {
  test(`the frame in ${colorScheme} mode`, TIMEOUT, async () => {
    const { page, context } = await openPage(browser, { colorScheme, storage: { 'zolvira-welcomed': '1' } });
    try {
      await openFrame(page, server.url);
      const files = [];
      const shot = async (name) => {
        const file = path.join(SHOTS, `frame-${name}-${colorScheme}.png`);
        await page.screenshot({ path: file });
        files.push(file);
      };
      await shot('map');
      await page.click('.views [data-view="search"]');
      await page.fill('#omnibox-query', 'rssmra 80a01 h501u');
      await shot('search');
      await page.keyboard.press('Escape');
      await page.click('.views [data-view="archive"]');
      await page.evaluate(async () => {
        const kit = await import('./frame/kit.js');
        kit.notice('Visura salvata nell’archivio');
        kit.notice('Non riesco a salvare l’archivio.', 'error');
      });
      await shot('archive');
      await page.evaluate(async () => {
        const kit = await import('./frame/kit.js');
        kit.confirmAction({ title: 'Eliminare tutte le visure?', object: '12 visure', text: 'Non si può annullare.', action: 'Elimina tutte' });
      });
      await page.waitForTimeout(50);
      await shot('confirm');
      for (const file of files) assert.ok(statSync(file).size > 10_000, file);
      assert.equal(await page.evaluate(() => document.documentElement.dataset.ready), 'true');
    } finally {
      await context.close();
    }
  });
}

test('the welcome shows on the first launch only', { ...TIMEOUT, skip: !existsSync(path.join(WEB, 'screens/info.js')) && 'no information screen yet' }, async () => {
  const { page, context } = await openPage(browser, {});
  try {
    await openFrame(page, server.url);
    await page.waitForSelector('#welcome-dialog[open]');
    await page.screenshot({ path: path.join(SHOTS, 'frame-welcome-light.png') });
    await page.click('#welcome-start');
    assert.equal(await page.isVisible('#welcome-dialog'), false);
    await page.reload();
    await page.waitForFunction(() => document.documentElement.dataset.ready === 'true');
    await page.evaluate(() => window.splashDone);
    await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 100)));
    assert.equal(await page.isVisible('#welcome-dialog'), false);
  } finally {
    await context.close();
  }
});

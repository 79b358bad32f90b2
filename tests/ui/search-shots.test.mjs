// Pictures of "Cerca" with a result and the unit panel, in light and dark mode, into
// /tmp/shots/ (for a person to look at); the test checks that what they show is there.

import test, { before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import os from 'node:os';
import { startSearchBench, openSearch, searchSubject } from './helpers/search-page.mjs';

const SHOTS = process.env.SHOTS_DIR ?? path.join(os.tmpdir(), 'shots');
let bench;

before(async () => {
  mkdirSync(SHOTS, { recursive: true });
  bench = await startSearchBench();
});
after(async () => { await bench?.close(); });

for (const colorScheme of ['light', 'dark']) {
  test(`a subject's result with the owners of the unit chosen (${colorScheme})`, async () => {
    const { context, page } = await openSearch(bench, { colorScheme });
    try {
      await searchSubject(page, 'BRNDAA80A41F205K');
      await page.click('#unit-detail button.primary');
      await page.waitForSelector('#unit-detail ul.owners li');
      assert.equal(await page.locator('#unit-detail ul.owners li').count(), 2);
      await page.mouse.move(0, 0);
      // Messages of the other places (the map has no services here) are not part of the picture.
      await page.evaluate(() => { for (const toast of document.querySelectorAll('#toasts .toast')) toast.remove(); });
      await page.screenshot({ path: path.join(SHOTS, `search-subject-${colorScheme}.png`) });
    } finally {
      await context.close();
    }
  });

  test(`a parcel's units with their floors (${colorScheme})`, async () => {
    const { context, page } = await openSearch(bench, { colorScheme, mode: 'property' });
    try {
      await page.waitForFunction(() => document.querySelector('#office').options.length > 1);
      await page.selectOption('#office', 'MILANO Territorio-MI');
      await page.waitForFunction(() => document.querySelector('#municipality').options.length > 1);
      await page.selectOption('#municipality', 'F205#MILANO#0');
      await page.fill('#sheet', '261');
      await page.fill('#parcel', '92');
      await page.click('#property-button');
      await page.waitForSelector('#building:not([hidden])');
      assert.equal(await page.locator('#unit-detail .unit-heading').count(), 1);
      await page.mouse.move(0, 0);
      // Messages of the other places (the map has no services here) are not part of the picture.
      await page.evaluate(() => { for (const toast of document.querySelectorAll('#toasts .toast')) toast.remove(); });
      await page.screenshot({ path: path.join(SHOTS, `search-property-${colorScheme}.png`) });
    } finally {
      await context.close();
    }
  });
}

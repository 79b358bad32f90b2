// A parcel's result at the default page area (1280 × 820) and at 1024 × 700, signed in (the
// reserved area's units, with data) and out (the public service's, with addresses only): at
// least five rows in sight at the default size under the heading and the floors, and at both
// sizes nothing sideways, every heading whole, "Tutti gli intestatari" clear of the scrollbar.

import test, { before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startSearchBench, openSearch } from './helpers/search-page.mjs';

const SHOTS = process.env.ZOLVIRA_TEST_OUT || '/tmp/shots';
let bench;

before(async () => { bench = await startSearchBench(); });
after(async () => { await bench?.close(); });

/** Searches the sample's building of six units (MILANO, sheet 261, parcel 92). */
async function searchBuilding(page, signedOut) {
  await page.waitForFunction(() => document.querySelector('#office').options.length > 1);
  await page.selectOption('#office', 'MILANO Territorio-MI');
  if (signedOut) {
    await page.waitForSelector('#captcha-dialog[open]');
    await page.fill('#captcha-input', 'x7k2p');
    await page.click('#captcha-dialog button[type="submit"]');
  }
  await page.waitForFunction(() => document.querySelector('#municipality').options.length > 1);
  await page.selectOption('#municipality', 'F205#MILANO#0');
  await page.fill('#sheet', '261');
  await page.fill('#parcel', '92');
  await page.click('#property-button');
  await page.waitForSelector('#results:not([hidden]) #tables tbody tr');
  await page.waitForSelector('#building:not([hidden])');
}

/** What the page shows of its result: sideways scroll, cut headings, the button, the rows in sight. */
function measure(page) {
  return page.evaluate(() => {
    const sideways = [document.scrollingElement, ...document.querySelectorAll('#results, #results *')]
      .filter((e) => e.clientWidth && e.scrollWidth > e.clientWidth + 1 && getComputedStyle(e).overflowX !== 'visible')
      .map((e) => `${e.id || e.className}: ${e.scrollWidth} > ${e.clientWidth}`);
    const cut = [...document.querySelectorAll('#tables th, #subject-name')].filter((node) => {
      const words = node.querySelector('button') ?? node;
      return words.scrollWidth > words.clientWidth + 1;
    }).map((node) => node.textContent);
    const main = document.querySelector('#results-main');
    const scroller = getComputedStyle(main).overflowY === 'visible' ? document.querySelector('#results') : main;
    const pane = scroller.getBoundingClientRect();
    const inner = pane.left + scroller.clientLeft + scroller.clientWidth;
    const bottom = Math.min(pane.bottom, window.innerHeight);
    const rows = [...document.querySelectorAll('#tables tbody tr')];
    const kind = document.querySelector('#search-kind').getBoundingClientRect();
    const folded = document.querySelector('#property-form').getBoundingClientRect();
    return {
      sideways,
      cut,
      clearOfScrollbar: Math.round(inner - document.querySelector('#owners-all').getBoundingClientRect().right),
      seen: rows.filter((row) => row.getBoundingClientRect().bottom <= bottom).length,
      rows: rows.length,
      // The folded form sits on the kind switch's line.
      besideKind: folded.left >= kind.right && folded.top < kind.bottom && folded.bottom > kind.top,
    };
  });
}

for (const { width, height, rows } of [{ width: 1280, height: 820, rows: 5 }, { width: 1024, height: 700, rows: 0 }]) {
  for (const session of ['ready', 'login']) {
    test(`a parcel's result at ${width} × ${height} ${session === 'ready' ? 'signed in' : 'signed out'}: ${rows ? 'five rows in sight, ' : ''}nothing cut or sideways`, async () => {
      const { context, page } = await openSearch(bench, { viewport: { width, height }, session, mode: 'property' });
      try {
        await searchBuilding(page, session === 'login');
        await page.mouse.move(0, 0);
        const seen = await measure(page);
        await page.screenshot({ path: `${SHOTS}/fit-building-${width}-${session}.png` });
        assert.equal(seen.rows, 6, 'the six units listed');
        assert.deepEqual(seen.sideways, [], 'nothing scrolls sideways');
        assert.deepEqual(seen.cut, [], 'every heading whole');
        assert.ok(seen.clearOfScrollbar >= 8, `"Tutti gli intestatari" ${seen.clearOfScrollbar}px from the scrollbar's edge`);
        assert.ok(seen.seen >= rows, `${seen.seen} rows in sight`);
        assert.equal(seen.besideKind, true, 'the folded form beside the kind switch');
        // "Modifica" opens the form again under the switch, whole.
        await page.click('#property-edit');
        const open = await page.evaluate(() => ({
          below: document.querySelector('#property-form').getBoundingClientRect().top >= document.querySelector('#search-kind').getBoundingClientRect().bottom,
          sheet: document.querySelector('#sheet').checkVisibility(),
        }));
        assert.deepEqual(open, { below: true, sheet: true });
      } finally {
        await context.close();
      }
    });
  }
}

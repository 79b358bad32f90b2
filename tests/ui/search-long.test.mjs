// "Cerca" with a long result: a filter that hides and brings back hundreds of rows keeps the
// same row nodes in the portal's order, one tab stop, the keyboard's way along the rows and every
// row on paper, also in the moments after the keystroke.

import test, { before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startSearchBench, openSearch, searchSubject, subjectWith, manyBuildings, building } from './helpers/search-page.mjs';

const CODE = 'RSSMRA80A01H501U';
const UNITS = 300;
let bench;

before(async () => { bench = await startSearchBench(); });
after(async () => { await bench?.close(); });

async function withLongResult(run, properties = manyBuildings(UNITS)) {
  const { context, page } = await openSearch(bench, { subjects: { [CODE]: subjectWith(CODE, properties) } });
  try {
    await searchSubject(page, CODE);
    await page.waitForFunction((n) => document.querySelectorAll('#tables tbody tr').length === n, properties.length);
    await page.evaluate(() => {
      window.__order = [...document.querySelectorAll('#tables tbody tr')];
    });
    await run(page);
  } finally {
    await context.close();
  }
}

/** Types in the filter as a person does: one input event, nothing awaited after it. */
const TYPE = (words) => {
  const filter = document.querySelector('#filter');
  filter.value = words;
  filter.dispatchEvent(new InputEvent('input', { bubbles: true }));
};

test('a filter emptied brings every row back, the same nodes in the same order, with one tab stop', async () => {
  await withLongResult(async (page) => {
    await page.evaluate(`(${TYPE})('appia')`);
    assert.equal(await page.$$eval('#tables tbody tr', (rows) => rows.length), UNITS / 5);
    assert.equal(await page.textContent('#tables .table-title .count'), `${UNITS / 5} di ${UNITS}`);
    await page.evaluate(`(${TYPE})('')`);
    await page.waitForFunction((n) => document.querySelectorAll('#tables tbody tr').length === n, UNITS);
    const after = await page.evaluate(() => {
      const rows = [...document.querySelectorAll('#tables tbody tr')];
      return {
        same: rows.length === window.__order.length && rows.every((row, i) => row === window.__order[i]),
        tabStops: rows.filter((row) => row.tabIndex === 0).length,
        chosen: rows.filter((row) => row.getAttribute('aria-selected') === 'true').map((row) => rows.indexOf(row)),
        count: document.querySelector('#tables .table-title .count').textContent,
      };
    });
    assert.deepEqual(after, { same: true, tabStops: 1, chosen: [0], count: String(UNITS) });
  });
});

test('right after the filter is emptied, Down goes to the next row in order and printing has every row', async () => {
  await withLongResult(async (page) => {
    await page.evaluate(`(${TYPE})('appia')`);
    const moved = await page.evaluate(`(() => {
      (${TYPE})('');
      // The last row placed at once, or, when all are, one before the end.
      const placed = [...document.querySelectorAll('#tables tbody tr')];
      const last = placed[Math.min(placed.length, ${UNITS - 1}) - 1];
      last.focus();
      last.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowDown', bubbles: true }));
      return {
        from: window.__order.indexOf(last),
        to: window.__order.indexOf(document.activeElement),
        chosen: document.activeElement.getAttribute('aria-selected'),
      };
    })()`);
    assert.equal(moved.to, moved.from + 1, 'the row after it in the portal’s order');
    assert.equal(moved.chosen, 'true');

    await page.evaluate(`(${TYPE})('appia')`);
    await page.evaluate(() => {
      window.__search.commands.print_page = () => {
        window.__printed = document.querySelectorAll('#tables tbody tr').length;
        return null;
      };
    });
    await page.evaluate(`(${TYPE})('')`);
    await page.evaluate(() => document.querySelector('#print-button').click());
    assert.equal(await page.evaluate(() => window.__printed), UNITS, '"Stampa" prints every row');

    await page.evaluate(`(${TYPE})('appia')`);
    const beforePrint = await page.evaluate(`(() => {
      (${TYPE})('');
      window.dispatchEvent(new Event('beforeprint'));
      return document.querySelectorAll('#tables tbody tr').length;
    })()`);
    assert.equal(beforePrint, UNITS, 'the print of the system has every row');
  });
});

test('a row hidden by the filter shows its owners read meanwhile when it comes back', async () => {
  const properties = [1, 2, 3, 4].map((n) => building({ provinceCode: 'MI', municipality: 'MILANO', sheet: '261', parcel: '92', sub: String(n), address: `MILANO(MI) VIA ${n === 1 ? 'TORINO' : 'MANZONI'} n. ${n}` }));
  await withLongResult(async (page) => {
    assert.equal(await page.getAttribute('#tables tbody tr:nth-child(1)', 'aria-selected'), 'true');
    await page.fill('#filter', 'manzoni');
    assert.equal(await page.$$eval('#tables tbody tr', (rows) => rows.length), 3);
    // The panel still shows the first unit, whose row is filtered out: its visura is asked there.
    await page.click('#unit-detail button.primary');
    await page.waitForSelector('#unit-detail ul.owners li');
    const read = await page.$$eval('#unit-detail ul.owners li', (items) => items.length);
    await page.fill('#filter', '');
    assert.equal(await page.textContent('#tables tbody tr:nth-child(1) td.owners'), String(read));
  }, properties);
});

// "Cerca" with the sample subject's result and with a parcel's units in the real window, at its
// default page area of 1280 × 820 and at 1024 × 700: nothing scrolls sideways, every heading is
// whole, "Tutti gli intestatari" is clear of the scrollbar, the parcel's table has room for five
// rows under its heading and floors at the default size, and the screenshots are kept for a
// person to look at.

import { test } from 'node:test';
import assert from 'node:assert/strict';

import { useJourney } from './helpers/setup.mjs';
import { waitAccepting, pictured } from './helpers/journeys.mjs';
import { KEY, waitFor } from './helpers/ui.mjs';

const journey = useJourney('fit', { signIn: true, waitRow: 'ready' });

// The page area asked of the window; what the desktop adds around it is measured and added.
async function pageArea(journeyNow, width, height) {
  const { launched, page } = journeyNow;
  const { driver, session } = launched.app;
  const rect = (size) => driver.request('POST', `/session/${session.id}/window/rect`, size);
  await rect({ width, height });
  const inner = await page.execute('return [window.innerWidth, window.innerHeight]');
  if (inner[0] !== width || inner[1] !== height) await rect({ width: 2 * width - inner[0], height: 2 * height - inner[1] });
  await new Promise((done) => setTimeout(done, 300));
  return page.execute('return [window.innerWidth, window.innerHeight]');
}

const MEASURE = `
  const sideways = [document.scrollingElement, ...document.querySelectorAll('#results, #results *')]
    .filter((e) => e.clientWidth && e.scrollWidth > e.clientWidth + 1 && getComputedStyle(e).overflowX !== 'visible')
    .map((e) => (e.id || e.className) + ': ' + e.scrollWidth + ' > ' + e.clientWidth);
  const cut = [...document.querySelectorAll('#tables th')].filter((th) => {
    const words = th.querySelector('button') ?? th;
    return words.scrollWidth > words.clientWidth + 1 || words.getBoundingClientRect().right > th.getBoundingClientRect().right + 1;
  }).map((th) => th.textContent);
  // The box that scrolls the results: the table's own at wide sizes, the whole result when narrow.
  const main = document.querySelector('#results-main');
  const scroller = getComputedStyle(main).overflowY === 'visible' ? document.querySelector('#results') : main;
  const pane = scroller.getBoundingClientRect();
  const inner = pane.left + scroller.clientLeft + scroller.clientWidth;
  const clear = Math.round(inner - document.querySelector('#owners-all').getBoundingClientRect().right);
  const bottom = Math.min(pane.bottom, window.innerHeight);
  const rows = [...document.querySelectorAll('#tables tbody tr')].map((row) => row.getBoundingClientRect());
  const seen = rows.filter((box) => box.bottom <= bottom).length;
  // The rows the pane has room for from the first one down, at the height of the tallest: the
  // sample's largest building has fewer than five units listed.
  const tallest = Math.max(...rows.map((box) => box.height));
  const room = rows.length ? Math.floor((bottom - rows[0].top) / tallest) : 0;
  return { sideways, cut, clear, seen, rows: rows.length, room };`;

/**
 * Picks an option of a list by its value, with the events a person's choice sends; meanwhile
 * accepts the service's conditions and answers a province's security code when they are asked.
 */
async function choose({ ui, page, agency }, selector, optionValue) {
  await waitAccepting(ui, page, async () => {
    if (await page.execute("return Boolean(document.getElementById('captcha-dialog')?.open)")) {
      await ui.type('#captcha-input', await agency.captcha());
      await ui.click('#captcha-form button[type="submit"]');
      await ui.waitDialog('captcha-dialog', { closed: true });
    }
    return page.execute(`const s = document.querySelector(arguments[0]);
      return Boolean(s && !s.disabled && [...s.options].some((o) => o.value === arguments[1]))`, [selector, optionValue]);
  }, { limit: 90000, what: `"${optionValue}" in ${selector}` });
  // Not clicked: a click opens the native menu of the list, which the driver cannot reach.
  await page.execute(`const s = document.querySelector(arguments[0]); s.value = arguments[1];
    s.dispatchEvent(new Event('input', { bubbles: true })); s.dispatchEvent(new Event('change', { bubbles: true }));`, [selector, optionValue]);
}

test('Cerca with the sample subject\'s result fits the window at 1280 × 820 and 1024 × 700', { timeout: 240000 }, async () => {
  const { ui, page, sample } = journey;
  const subject = sample.subjects.find((s) => s.name === 'ZANON CHIARA') ?? sample.subjects[0];
  await ui.type('#omnibox-query', subject.code);
  await ui.find('#omnibox-list .omnibox-option');
  await ui.type('#omnibox-query', KEY.ENTER);
  await waitAccepting(ui, page, () => ui.shown('#results'), { limit: 90000, what: 'the result' });
  await ui.find('#tables table.results-table tbody tr');
  for (const [width, height] of [[1280, 820], [1024, 700]]) {
    const area = await pageArea(journey, width, height);
    assert.deepEqual(area, [width, height], 'the page area asked');
    const seen = await page.execute(MEASURE);
    await ui.shot(`cerca-${width}x${height}`);
    assert.deepEqual(seen.sideways, [], `${width}: nothing scrolls sideways`);
    assert.deepEqual(seen.cut, [], `${width}: every heading whole`);
    assert.ok(seen.clear >= 8, `${width}: "Tutti gli intestatari" ${seen.clear}px from the scrollbar's edge`);
  }
});

test('Cerca with a parcel\'s units fits the window, with room for five rows at 1280 × 820', { timeout: 240000 }, async () => {
  const { ui, page, sample } = journey;
  // The sample's building with the most units listed (the suppressed ones are not).
  const buildings = new Map();
  for (const p of sample.properties.filter((x) => x.registry === 'F' && !x.suppressed && !x.urbanSection)) {
    const key = [p.office, p.municipalityValue, p.section ?? '', p.sheet, p.parcel].join('|');
    buildings.set(key, [...(buildings.get(key) ?? []), p]);
  }
  const units = [...buildings.values()].sort((a, b) => b.length - a.length)[0];
  const unit = units[0];
  await pageArea(journey, 1280, 820);
  await ui.click('#search-kind [data-mode="property"]');
  await ui.waitShown('#property-form');
  await pictured(ui, 'parcel', async () => {
    await choose(journey, '#office', unit.office);
    await choose(journey, '#municipality', unit.municipalityValue);
    if (unit.section) await ui.type('#section', unit.section);
    await ui.type('#sheet', unit.sheet);
    await ui.type('#parcel', unit.parcel);
    await ui.click('#property-button');
    await waitAccepting(ui, page, () => ui.shown('#results'), { limit: 90000, what: 'the parcel\'s units' });
    await ui.find('#building:not([hidden])');
    await waitFor(async () => (await page.execute(MEASURE)).rows === units.length, { what: `${units.length} rows` });
  });
  for (const [width, height] of [[1280, 820], [1024, 700]]) {
    const area = await pageArea(journey, width, height);
    assert.deepEqual(area, [width, height], 'the page area asked');
    const seen = await page.execute(MEASURE);
    await ui.shot(`cerca-parcel-${width}x${height}`);
    assert.deepEqual(seen.sideways, [], `${width}: nothing scrolls sideways`);
    assert.deepEqual(seen.cut, [], `${width}: every heading whole`);
    assert.ok(seen.clear >= 8, `${width}: "Tutti gli intestatari" ${seen.clear}px from the scrollbar's edge`);
    if (width === 1280) {
      assert.equal(seen.seen, seen.rows, `1280: every one of the ${seen.rows} rows in sight`);
      assert.ok(seen.room >= 5, `1280: room for ${seen.room} rows`);
    }
  }
});

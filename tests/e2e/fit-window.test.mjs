// "Cerca" with the sample subject's result in the real window, at its default page area of
// 1280 × 820 and at 1024 × 700: nothing scrolls sideways, every heading is whole, and the
// screenshots are kept for a person to look at.

import { test } from 'node:test';
import assert from 'node:assert/strict';

import { useJourney } from './helpers/setup.mjs';
import { waitAccepting } from './helpers/journeys.mjs';
import { KEY } from './helpers/ui.mjs';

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
  return { sideways, cut };`;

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
  }
});

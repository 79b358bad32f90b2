// The first launch as a person sees it: the opening, the welcome of Ruspo once, then the map; a
// second launch with the same data folder opens straight on the map, because the page's storage
// (kept by WebKit under the data folder) remembers the welcome.
// Run: ZOLVIRA_BIN=/tmp/build-journeys/zolvira scripts/with-session.sh node --test --test-concurrency=1 tests/e2e/journey*.test.mjs

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readdirSync } from 'node:fs';
import path from 'node:path';

import { shot, waitFor } from './helpers/journeys.mjs';
import { useJourney } from './helpers/setup.mjs';

// Launched by the tests themselves: the first launch is what they look at.
const journey = useJourney('first', { launch: false });

/** What of the opening the page shows now. */
const opening = (page) => page.execute(`const s = document.getElementById('splash');
  return { present: Boolean(s), shown: Boolean(s) && !s.hidden && s.getClientRects().length > 0,
    leaving: Boolean(s) && s.classList.contains('leaving'),
    label: s ? s.getAttribute('aria-label') : null, on: document.documentElement.dataset.splash ?? null }`);

/** Waits for the opening to end, then answers whether the welcome is open. */
const afterOpening = (page) => page.executeAsync(`const done = arguments[arguments.length - 1];
  window.splashDone.then(() => setTimeout(() => done(document.getElementById('welcome-dialog').open), 1500));`);

async function waitForMap(ui, page) {
  await waitFor(async () => (await ui.text('#view-title')) === 'Mappa', { what: 'the map view' });
  assert.equal(await ui.attribute('.views [data-view="map"]', 'aria-pressed'), 'true');
  await ui.waitShown('#view-map canvas', { limit: 30000 });
  // The map draws with WebGL: its canvas has a size once the map is up, and the controls are there.
  await waitFor(() => page.execute(`const c = document.querySelector('#view-map canvas.maplibregl-canvas');
    return Boolean(c && c.width > 0 && c.height > 0)`), { limit: 30000, what: 'the map canvas' });
}

test('first launch: the opening, the welcome of Ruspo, then the map', async (t) => {
  const { page, ui } = await journey.launch('first');
  const seen = await opening(page);
  // The opening lasts about a second from the page's start, most of which the driver's start
  // takes: when it is still up, it is what the window shows.
  if (seen.present) {
    assert.equal(seen.label, 'Zolvira si apre');
    assert.equal(seen.shown, true, 'the opening in the DOM is shown');
    if (!seen.leaving) await ui.shot('opening');
  } else {
    t.diagnostic('the opening had ended before the first look');
  }
  await ui.waitDialog('welcome-dialog', { limit: 20000 });
  // The welcome comes after the opening, never over it.
  assert.equal((await opening(page)).present, false, 'the opening has ended when the welcome shows');
  assert.equal(await ui.text('#welcome-title'), 'Ciao, sono Ruspo.');
  assert.match(await ui.text('#welcome-dialog .welcome-text'), /Parti dalla mappa o cerca per codice fiscale\./);
  assert.equal(await ui.text('#welcome-start'), 'Iniziamo');
  await shot(ui, 'welcome');
  await ui.click('#welcome-start');
  await ui.waitDialog('welcome-dialog', { closed: true });

  await waitForMap(ui, page);
  // Signed out with no credentials: the row offers the access.
  await waitFor(async () => (await ui.attribute('#session', 'data-state')) === 'login', { limit: 60000, what: 'the row to offer the access' });
  assert.equal(await ui.text('#session-action'), 'Accedi');
  await shot(ui, 'map');

  // The page's storage lives inside the data folder, where the next launch finds it.
  assert.ok(existsSync(path.join(journey.folders.dataDir, 'webkit', 'app')), 'WebKit keeps the page data under the data folder');
  assert.equal(await page.execute("return localStorage.getItem('zolvira-welcomed')"), '1');
  await journey.close();
}, { timeout: 120000 });

test('second launch with the same data folder: no welcome, straight to the map', async () => {
  if (journey.launched) await journey.close(); // the first launch, when its test stopped early
  const { page, ui } = await journey.launch('second');
  assert.equal(await afterOpening(page), false, 'the welcome shows once only');
  assert.equal(await page.execute("return localStorage.getItem('zolvira-welcomed')"), '1');
  await waitForMap(ui, page);
  await shot(ui, 'map-again');
  assert.deepEqual(readdirSync(journey.folders.downloadsDir), [], 'nothing written to Downloads by a launch');
}, { timeout: 120000 });

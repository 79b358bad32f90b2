// The map of the real binary against the demo map services of the simulated Agenzia: a sheet
// typed at the top is framed with its parcels drawn, and a touch on a parcel shows its card.
// Run: ZOLVIRA_BIN=/tmp/build-ui-e2e/zolvira scripts/with-session.sh node --test --test-concurrency=1 tests/e2e/interface*.test.mjs

import { afterEach, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { PNG } from 'pngjs';

import { useJourney } from './helpers/setup.mjs';
import { waitFor } from './helpers/ui.mjs';

// Milano 100/20, Via dei Tigli 20: a sample parcel of the demo map ("{comune}.{sezione}.{foglio}.{allegato}.{particella}").
const PARCEL = { comune: 'F205', sheet: '100', parcel: '20', ref: 'F205._.0100.0.20', street: 'Via dei Tigli 20' };

const journey = useJourney('interface-map', { folders: false, timeout: 90000 });

afterEach(async () => {
  const { ui } = journey;
  if (ui) await ui.shot('step-end').catch((failure) => console.error('no screenshot:', failure.message));
});

/** Runs `body` (an async function's text) in the page with `map`, the map screen's map object. */
function withMap(body, args = []) {
  return journey.page.executeAsync(`const done = arguments[arguments.length - 1];
    const args = [...arguments].slice(0, -1);
    import('./frame/desktop.js').then(async ({ state }) => {
      const map = await state.map;
      if (!map) return { failed: 'no map' };
      return (async (map, ...args) => { ${body} })(map, ...args);
    }).then(done, (error) => done({ failed: String(error) }));`, args);
}

/** Waits until the map has nothing left to load or draw. */
const idle = () => withMap(`const lib = map.library;
  if (lib.loaded() && !lib.isMoving()) return true;
  await new Promise((resolve) => { lib.once('idle', resolve); lib.triggerRepaint(); });
  return true;`);

/** The parcels drawn on screen: their refs, as the map's own query of its rendered features tells. */
const drawnRefs = () => withMap(`const lib = map.library;
  const layers = lib.getStyle().layers.map((l) => l.id).filter((id) => /^cadastre-.*-fill$/.test(id));
  return [...new Set(lib.queryRenderedFeatures({ layers }).map((f) => f.properties.ref))];`);

/**
 * A point of the window (CSS pixels from the page's top left) where the parcel `ref` is the one
 * touched: points of its box on screen, tried from its middle outwards, each checked with the
 * map's own query at that pixel.
 */
const pointOf = (ref) => withMap(`const [ref] = args;
  const lib = map.library;
  const layers = lib.getStyle().layers.map((l) => l.id).filter((id) => /^cadastre-.*-fill$/.test(id));
  const pieces = lib.queryRenderedFeatures({ layers }).filter((f) => f.properties.ref === ref);
  if (!pieces.length) return null;
  const points = pieces.flatMap((f) => (f.geometry.type === 'Polygon' ? [f.geometry.coordinates] : f.geometry.coordinates)
    .flatMap((polygon) => polygon.flat())).map((c) => lib.project(c));
  const xs = points.map((p) => p.x);
  const ys = points.map((p) => p.y);
  const box = { left: Math.min(...xs), right: Math.max(...xs), top: Math.min(...ys), bottom: Math.max(...ys) };
  const middle = { x: (box.left + box.right) / 2, y: (box.top + box.bottom) / 2 };
  const tries = [];
  for (let i = 1; i < 12; i += 1) {
    for (let j = 1; j < 12; j += 1) {
      tries.push({ x: box.left + ((box.right - box.left) * i) / 12, y: box.top + ((box.bottom - box.top) * j) / 12 });
    }
  }
  tries.sort((a, b) => Math.hypot(a.x - middle.x, a.y - middle.y) - Math.hypot(b.x - middle.x, b.y - middle.y));
  const canvas = lib.getCanvas().getBoundingClientRect();
  const inside = tries.find((p) => p.x > 0 && p.y > 0 && p.x < canvas.width && p.y < canvas.height
    && lib.queryRenderedFeatures([p.x, p.y], { layers })[0]?.properties.ref === ref);
  return inside ? { x: canvas.left + inside.x, y: canvas.top + inside.y, box } : null;`, [ref]);

/** How many pixels of a screenshot, inside `box`, are close to the colour `hex` of the parcels' lines. */
function pixelsNear(png, hex, box) {
  const image = PNG.sync.read(png);
  const target = [1, 3, 5].map((at) => parseInt(hex.slice(at, at + 2), 16));
  let count = 0;
  for (let y = Math.max(0, box.top); y < Math.min(image.height, box.bottom); y += 1) {
    for (let x = Math.max(0, box.left); x < Math.min(image.width, box.right); x += 1) {
      const at = (y * image.width + x) * 4;
      if (Math.abs(image.data[at] - target[0]) + Math.abs(image.data[at + 1] - target[1]) + Math.abs(image.data[at + 2] - target[2]) < 60) count += 1;
    }
  }
  return count;
}

/** Whether the page uses the map services of this run's settings (else the built-in demo addresses). */
async function servicesHanded() {
  const { agency, page } = journey;
  const used = await page.executeAsync(`const done = arguments[0];
    import('./map/services.js').then((s) => done(s.CADASTRE_SERVICE), (e) => done(String(e)));`);
  return used === agency.config.mapService;
}

test('a sheet typed at the top is framed with its parcels, and a touch on a parcel shows its card', { timeout: 150000 }, async () => {
  const { ui, page } = journey;
  assert.equal(await servicesHanded(), true, 'the page uses the map services of the settings');
  await ui.waitShown('#map canvas.maplibregl-canvas', { limit: 30000 });
  const made = await withMap('return { covered: map.covered };');
  await ui.shot('map-open');
  assert.deepEqual(made, { covered: true }, 'the map has the cadastral areas');
  assert.equal(await ui.shown('#toasts .toast[data-kind="error"]'), false, 'no error message over the map');

  // The sheet, as a person types it: the choice for Milano comes without asking any service.
  await ui.type('#omnibox-query', `Milano ${PARCEL.sheet}`);
  const choice = await ui.findByText('#omnibox-list .omnibox-option', 'Milano (MI)', { limit: 20000 });
  assert.match(await ui.text(choice), new RegExp(`^Foglio ${PARCEL.sheet}\\b`));
  await ui.shot('sheet-choice');
  await ui.click(choice);
  await waitFor(async () => (await drawnRefs()).includes(PARCEL.ref), { limit: 30000, every: 250, what: 'the parcel to be drawn' });
  await idle();
  const drawn = await drawnRefs();
  const sheetParcels = drawn.filter((ref) => ref.startsWith(`${PARCEL.comune}._.0${PARCEL.sheet}.`));
  assert.ok(sheetParcels.length >= 2, `parcels of the sheet drawn: ${drawn.join(' ')}`);
  assert.equal(await ui.shown('#parcel-card'), false, 'framing a sheet chooses no parcel');

  const point = await pointOf(PARCEL.ref);
  assert.ok(point, 'a point of the window inside the parcel');
  const shotFile = await ui.shot('sheet-framed');
  // The parcels' outlines are on screen in the application's sage (#3f5a3c), not only in the map's model.
  const box = point.box;
  const canvasBox = await page.execute(`const r = document.querySelector('#map canvas').getBoundingClientRect();
    return { left: Math.round(r.left), top: Math.round(r.top), right: Math.round(r.right), bottom: Math.round(r.bottom) };`);
  const inked = pixelsNear(readFileSync(shotFile), '#3f5a3c', canvasBox);
  assert.ok(inked > 200, `outline pixels on screen: ${inked} (parcel box ${JSON.stringify(box)})`);

  await ui.pressAt(point.x, point.y);
  await ui.waitShown('#parcel-card', { limit: 20000 });
  // The address near the parcel is asked of the geo service; the card shows it once it comes.
  await waitFor(async () => (await ui.text('#parcel-title')).includes(PARCEL.street),
    { limit: 20000, what: `the card to show ${PARCEL.street}` });
  assert.match(await ui.text('#parcel-over'), new RegExp(`^Milano · foglio ${PARCEL.sheet} · particella ${PARCEL.parcel}$`, 'i'));
  assert.match(await ui.text('#parcel-detail'), /^circa /);
  await ui.find('#parcel-units');
  assert.equal(await ui.text('#parcel-units'), 'Unità e rendite');
  // A touch of the user empties the field that framed the sheet.
  assert.equal(await page.execute("return document.getElementById('omnibox-query').value"), '');
  await ui.shot('parcel-card');
});

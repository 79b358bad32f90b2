// The map of the real binary when the settings do not name everything: without a geo key the
// demo's parcels are still drawn, and without a cadastral-map service the map draws the demo's
// stand-in for the agency's WMS and names a touched parcel from it.
// Run: ZOLVIRA_BIN=$PWD/build/zolvira scripts/with-session.sh node --test --test-concurrency=1 tests/e2e/interface-map-roads.test.mjs

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';

import { useSimulator } from './helpers/setup.mjs';
import { uiOf, dismissWelcome, waitFor } from './helpers/ui.mjs';

const require = createRequire(import.meta.url);
const { buildLayout } = require('../../tools/agency/maps/layout.js');
const { labelPoint } = require('../../tools/agency/maps/cadastre.js');

const PARCEL = { kind: 'parcel', comune: 'F205', section: '', sheet: '100', annex: '', parcel: '20' };
const REF = 'F205._.0100.0.20';
const KEYLESS = 'Mappa stradale e ricerca degli indirizzi non disponibili: le particelle restano sulla mappa.';

const simulator = useSimulator();

/** Runs `body` (an async function's text) in the page with `map`, the map screen's map object. */
function withMap(page, body, args = []) {
  return page.executeAsync(`const done = arguments[arguments.length - 1];
    const args = [...arguments].slice(0, -1);
    import('./frame/desktop.js').then(async ({ state }) => {
      const map = await state.map;
      if (!map) return { failed: 'no map' };
      return (async (map, ...args) => { ${body} })(map, ...args);
    }).then(done, (error) => done({ failed: String(error) }));`, args);
}

const idle = (page) => withMap(page, `const lib = map.library;
  await new Promise((resolve) => { lib.once('idle', resolve); lib.triggerRepaint(); });
  return true;`);

async function launch(settings, name) {
  const launched = await simulator.launch({ settings });
  const ui = uiOf(launched.app, name);
  await dismissWelcome(ui);
  await ui.waitShown('#map canvas.maplibregl-canvas', { limit: 30000 });
  return { launched, ui, page: launched.page };
}

test('without a geo key the demo parcels are drawn on the plain ground', { timeout: 150000 }, async () => {
  const { mapService, geoService } = simulator.agency.config;
  const { launched, ui, page } = await launch({ mapService, geoService, geoKey: '' }, 'map-no-key');
  try {
    const made = await withMap(page, 'return { covered: map.covered, keyless: map.keyless };');
    assert.deepEqual(made, { covered: true, keyless: true });
    await waitFor(async () => (await page.execute(`return [...document.querySelectorAll('.toast')].map((t) => t.dataset.text)`)).includes(KEYLESS),
      { limit: 10000, what: 'the note that the street map is off' });
    await page.executeAsync(`const done = arguments[arguments.length - 1];
      import('./frame/desktop.js').then(({ screens }) => screens.map.goToPlace({ name: 'prova', target: arguments[0] })).then(() => done(true), (e) => done(String(e)));`, [PARCEL]);
    await waitFor(async () => (await withMap(page, `return (await import('./frame/desktop.js')).state.parcel?.ref ?? null;`)) === REF,
      { limit: 30000, every: 300, what: 'the parcel to be chosen' });
    await idle(page);
    const drawn = await withMap(page, `const lib = map.library;
      const layers = lib.getStyle().layers.map((l) => l.id).filter((id) => /^cadastre-.*-fill$/.test(id));
      return { refs: [...new Set(lib.queryRenderedFeatures({ layers }).map((f) => f.properties.ref))], sources: Object.keys(lib.getStyle().sources) };`);
    assert.ok(drawn.refs.length >= 2 && drawn.refs.includes(REF), `parcels drawn: ${drawn.refs.join(' ')}`);
    assert.ok(drawn.sources.every((s) => s.startsWith('cadastre-') || s.startsWith('buildings-') || s === 'addresses'), `no street map: ${drawn.sources}`);
    assert.equal(await ui.text('#parcel-title'), 'Foglio 100 · particella 20');
    await ui.shot('parcels-without-key');
  } finally {
    await simulator.close(launched);
  }
});

test('without a cadastral-map service the demo WMS is drawn, and a touch names the parcel', { timeout: 150000 }, async () => {
  const { mapService, geoService, geoKey } = simulator.agency.config;
  const { launched, ui, page } = await launch({ mapService: '', geoService, geoKey, cadastreWms: { url: `${mapService}/wms` } }, 'map-wms');
  try {
    const made = await withMap(page, 'return { wms: map.wms, covered: map.covered };');
    assert.deepEqual(made, { wms: true, covered: true });
    const parcel = buildLayout().parcels.find((p) => p.props.ref === REF);
    const at = labelPoint(parcel.rings);
    await withMap(page, 'map.library.jumpTo({ center: args[0], zoom: 17.5 }); return true;', [at]);
    await idle(page);
    const drawn = await withMap(page, `const lib = map.library;
      return { raster: Boolean(lib.getLayer('agency-wms-raster')), loaded: lib.isSourceLoaded('agency-wms') };`);
    assert.deepEqual(drawn, { raster: true, loaded: true });
    await ui.shot('wms-drawn');
    const point = await withMap(page, `const lib = map.library;
      const xy = lib.project(args[0]);
      const box = lib.getCanvas().getBoundingClientRect();
      return { x: box.left + xy.x, y: box.top + xy.y };`, [at]);
    await ui.pressAt(point.x, point.y);
    await ui.waitShown('#parcel-card', { limit: 20000 });
    await waitFor(async () => /particella 20/i.test(`${await ui.text('#parcel-over')} ${await ui.text('#parcel-title')}`),
      { limit: 20000, what: 'the card to name parcel 20' });
    assert.match(await ui.text('#parcel-over'), /^Milano/);
    assert.equal(await ui.text('#parcel-units'), 'Unità e rendite');
    await ui.shot('wms-card');
  } finally {
    await simulator.close(launched);
  }
});

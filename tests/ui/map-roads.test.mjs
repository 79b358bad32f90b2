// The map when not everything answers or is set, on the demo map services: no geo key, the
// areas failing and coming back, one label per parcel and per sheet across the tiles' borders,
// a slow place search, the names of the suggestions, the credits with the card open, the first
// view, and the agency's own map (WMS) when no cadastral-map service is set.
// The map draws with WebGL through SwiftShader.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import { createRequire } from 'node:module';
import path from 'node:path';
import { startMapServer, DEMO_KEY } from './helpers/map-server.mjs';
import { ROOT } from './helpers/server.mjs';
import { openPage, openFrame } from './helpers/browser.mjs';
import { launchMap, parcelShown, until } from './helpers/map-page.mjs';

const require = createRequire(import.meta.url);
const { labelPoint } = require(path.join(ROOT, 'tools/agency/maps/cadastre.js'));
const { tileRange } = require(path.join(ROOT, 'tools/agency/maps/mvt.js'));

const SHOTS = '/tmp/shots';
const MILANO = { kind: 'parcel', comune: 'F205', section: '', sheet: '261', annex: '', parcel: '92' };
const KEYLESS = 'Mappa stradale e ricerca degli indirizzi non disponibili: le particelle restano sulla mappa.';
const AREAS_FAILED = 'Non riesco a caricare le particelle. Riprova tra poco.';
const NOT_LOADED = 'La mappa delle particelle non è ancora caricata. Riprovo da solo tra poco.';
const NO_MAP = 'Mappa non disponibile per questo comune.';

// What the tests switch on the services while they run.
const faults = { areas: false, slowPlaces: 0 };
let server;
let browser;

before(async () => {
  server = await startMapServer({
    delay: (service, url) => (url.pathname === '/v1/addresses' ? faults.slowPlaces || 150 : null),
    status: (service, url) => (service === 'map' && url.pathname === '/v1/areas' && faults.areas ? 503 : null),
  });
  browser = await launchMap();
});

after(async () => {
  await browser?.close();
  await server?.close();
});

/** The frame with the settings the shell would hand (null: the sample shell's demo services). */
async function openWith(settings, { storage = {}, viewport } = {}) {
  const opened = await openPage(browser, { storage: { 'zolvira-welcomed': '1', ...storage }, ...(viewport ? { viewport } : {}) });
  if (settings) {
    await opened.context.addInitScript((handed) => { globalThis.__zolviraSettings = Object.freeze(handed); }, settings);
  }
  await openFrame(opened.page, server.url);
  await opened.page.evaluate(async () => { window.zolvira = await import('./frame/desktop.js'); });
  await opened.page.waitForFunction(() => Boolean(window.zolvira.state.map), null, { timeout: 30000 });
  await opened.page.evaluate(() => window.zolvira.state.map);
  return opened;
}

const toasts = (page) => page.$$eval('.toast', (all) => all.map((t) => t.dataset.text));

async function goToPlace(page, target) {
  await page.evaluate((t) => window.zolvira.screens.map.goToPlace({ name: 'prova', target: t }), target);
}

const idle = (page) => page.evaluate(async () => {
  const map = (await window.zolvira.state.map).library;
  await new Promise((resolve) => {
    map.once('idle', resolve);
    map.triggerRepaint();
  });
});

test('without a geo key the parcels are drawn on the plain ground and the note is told once', async () => {
  const origin = server.origin;
  const before = server.requests.length;
  const { page, context, problems } = await openWith({ mapService: `${origin}/demo-map`, geoService: `${origin}/demo-geo`, geoKey: '' });
  try {
    await goToPlace(page, MILANO);
    await page.waitForFunction(() => window.zolvira.state.parcel?.parcel === '92', null, { timeout: 20000 });
    const seen = await page.evaluate(async () => {
      const map = (await window.zolvira.state.map).library;
      return { sources: Object.keys(map.getStyle().sources), covered: (await window.zolvira.state.map).covered };
    });
    assert.ok(seen.sources.includes('cadastre-italia'), 'the parcels are drawn');
    assert.ok(!seen.sources.some((s) => s.startsWith('basemap') || s === 'openmaptiles'), `no street map: ${seen.sources}`);
    assert.equal((await toasts(page)).filter((t) => t === KEYLESS).length, 1);
    assert.ok(!(await toasts(page)).includes(AREAS_FAILED));
    const places = await page.evaluate(() => window.zolvira.screens.map.findPlaces('Via dei Gelsi'));
    assert.deepEqual(places, { places: [], failed: true }, 'no address asked, the field says the search does not answer');
    const card = await parcelShown(page);
    assert.equal(card.title, 'Foglio 261 · particella 92', 'no address asked for the card');
    assert.deepEqual(server.requests.slice(before).filter((r) => r.service === 'geo'), [], 'the geo service is never asked');
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});

test('the areas answering 503 then 200: the map comes back by itself; a parcel asked meanwhile is told not loaded', async () => {
  faults.areas = true;
  const { page, context } = await openWith(null);
  try {
    await until(page, () => [...document.querySelectorAll('.toast')].some((t) => t.dataset.text === 'Non riesco a caricare le particelle. Riprova tra poco.'));
    const asked = () => server.requests.filter((r) => r.service === 'map' && r.path === '/v1/areas').length;
    const beforeSearch = asked();
    await goToPlace(page, MILANO);
    await until(page, (words) => [...document.querySelectorAll('.toast')].some((t) => t.dataset.text === words), NOT_LOADED);
    assert.ok(asked() > beforeSearch, 'the search asked the areas again');
    assert.ok(!(await toasts(page)).some((t) => t.startsWith('Non trovo')), 'never that the parcel does not exist');
    faults.areas = false;
    // The next try by itself, after a pause of seconds.
    await until(page, async () => (await window.zolvira.state.map).covered, null, { timeout: 30000 });
    await until(page, (words) => ![...document.querySelectorAll('.toast')].some((t) => t.dataset.text === words), AREAS_FAILED);
    await goToPlace(page, MILANO);
    await page.waitForFunction(() => window.zolvira.state.parcel?.parcel === '92', null, { timeout: 20000 });
  } finally {
    faults.areas = false;
    await context.close();
  }
});

/** A parcel (or sheet) of the demo whose outline crosses a border of the tiles at zoom z. */
function acrossBorder(items, z) {
  return items.find((item) => {
    const range = tileRange(item.box, Math.floor(z));
    return item.area === 'italia' && !item.props.kind && (range.minX !== range.maxX || range.minY !== range.maxY);
  });
}

test('each parcel number and each sheet name is drawn once across tile borders, at three zooms each', async () => {
  const { page, context } = await openWith(null);
  const { parcels, sheets } = server.maps.layout;
  try {
    for (const [kind, items, zooms, layer, key] of [
      ['parcel', parcels, [17, 18, 19], 'cadastre-italia-numbers', 'particella'],
      ['sheet', sheets, [13.5, 14.5, 15.5], 'cadastre-italia-sheet-names', 'foglio'],
    ]) {
      for (const zoom of zooms) {
        const item = acrossBorder(items, zoom);
        assert.ok(item, `a ${kind} across a tile border at zoom ${zoom}`);
        const center = labelPoint(item.rings);
        await page.evaluate(async ({ at, z }) => (await window.zolvira.state.map).library.jumpTo({ center: at, zoom: z }), { at: center, z: zoom });
        await idle(page);
        const drawn = await page.evaluate(async ({ name, props, field }) => {
          const map = (await window.zolvira.state.map).library;
          return map.queryRenderedFeatures({ layers: [name] })
            .filter((f) => f.properties[field] === props[field] && f.properties.comune === props.comune
              && (field !== 'particella' || f.properties.foglio === props.foglio)).length;
        }, { name: layer, props: item.props, field: key });
        assert.equal(drawn, 1, `${kind} ${item.props[key]} at zoom ${zoom}`);
      }
    }
    await mkdir(SHOTS, { recursive: true });
    await page.screenshot({ path: `${SHOTS}/map-labels.png` });
  } finally {
    await context.close();
  }
});

test('a slow place search typed in five bursts shows the last text’s places soon after the last key', async () => {
  faults.slowPlaces = 1500;
  const { page, context } = await openWith(null);
  try {
    const before = server.requests.length;
    const field = page.locator('#omnibox-query');
    await field.click();
    let lastKey = 0;
    // Each burst rests just longer than the field's typing pause, so each asks for places.
    for (const burst of ['Via', ' de', 'i G', 'els', 'i']) {
      await page.keyboard.type(burst);
      lastKey = Date.now();
      await page.waitForTimeout(310);
    }
    await page.waitForFunction(() => [...document.querySelectorAll('.omnibox-option .option-name')].some((n) => /Gelsi/.test(n.textContent)), null, { timeout: 15000 });
    const after = Date.now() - lastKey;
    const sent = server.requests.slice(before).filter((r) => r.path === '/v1/addresses').map((r) => r.query.q);
    assert.ok(after < 3000, `the list came ${after} ms after the last key`);
    assert.equal(sent.at(-1), 'Via dei Gelsi');
    assert.ok(sent.length <= 3, `words replaced while waiting are never sent: ${sent}`);
  } finally {
    faults.slowPlaces = 0;
    await context.close();
  }
});

test('suggestions write names as people do, and a municipality alone is offered and framed', async () => {
  const { page, context } = await openWith(null);
  try {
    const names = await page.evaluate(async () => {
      const { findPlaces } = window.zolvira.screens.map;
      const first = async (text) => (await findPlaces(text)).places[0];
      return {
        aglie: await first('aglie'),
        santangelo: await first('Sant Angelo Lodigiano 3 4'),
      };
    });
    assert.equal(names.aglie.name, 'Agliè (TO)');
    assert.equal(names.aglie.target.kind, 'comune');
    assert.equal(names.santangelo.detail, 'Sant’Angelo Lodigiano (LO)');
    // Written into the field as shown, and Milano alone is framed on its sheets.
    await page.fill('#omnibox-query', 'milano');
    await page.waitForSelector('.omnibox-option');
    assert.equal(await page.textContent('.omnibox-option .option-name'), 'Milano (MI)');
    await page.press('#omnibox-query', 'Enter');
    await until(page, async () => {
      const map = (await window.zolvira.state.map).library;
      const c = map.getCenter();
      return Math.abs(c.lng - 9.2) < 0.05 && Math.abs(c.lat - 45.47) < 0.05 && map.getZoom() > 12;
    });
    assert.equal(await page.inputValue('#omnibox-query'), 'Milano (MI)');
    assert.ok(!(await toasts(page)).some((t) => /non lo trovo/.test(t ?? '')));
    // A municipality the map does not have: its sheets and parcels are not on the map.
    await goToPlace(page, { kind: 'parcel', comune: 'A074', section: '', sheet: '3', annex: '', parcel: '4' });
    await until(page, (words) => [...document.querySelectorAll('.toast')].some((t) => t.dataset.text === words), NO_MAP);
    await goToPlace(page, { kind: 'sheet', comune: 'A074', section: '', sheet: '3', annex: '' });
    await until(page, (words) => [...document.querySelectorAll('.toast')].some((t) => t.dataset.text === words), NO_MAP);
  } finally {
    await context.close();
  }
});

test('the card never hides the credits, which name only what is on screen', async () => {
  for (const viewport of [{ width: 1280, height: 800 }, { width: 520, height: 700 }]) {
    const { page, context } = await openWith(null, { viewport });
    try {
      await goToPlace(page, MILANO);
      await page.waitForFunction(() => !document.getElementById('parcel-title').classList.contains('muted') && window.zolvira.state.parcel);
      await page.click('.maplibregl-ctrl-attrib-button');
      await idle(page);
      const seen = await page.evaluate(() => {
        const rect = (e) => e.getBoundingClientRect().toJSON();
        return {
          card: rect(document.getElementById('parcel-card')),
          credits: rect(document.querySelector('.maplibregl-ctrl-attrib')),
          text: document.querySelector('.maplibregl-ctrl-attrib-inner').textContent,
        };
      });
      const apart = seen.credits.left >= seen.card.right || seen.credits.top >= seen.card.bottom || seen.credits.bottom <= seen.card.top;
      assert.ok(apart, `credits ${JSON.stringify(seen.credits)} under the card ${JSON.stringify(seen.card)} at ${viewport.width}`);
      assert.match(seen.text, /Cartografia catastale dimostrativa/);
      assert.doesNotMatch(seen.text, /Trento/, 'the area of Trento is not on screen');
      const address = Boolean(await page.evaluate(() => window.zolvira.state.parcel.address));
      assert.equal(/Indirizzi:/.test(seen.text), address, 'the addresses are named while the card shows one');
      await mkdir(SHOTS, { recursive: true });
      await page.screenshot({ path: `${SHOTS}/map-credits-${viewport.width}.png` });
      // Far out, nothing of the parcels is drawn, and the credits do not name them.
      await page.click('.parcel-close');
      await page.evaluate(async () => (await window.zolvira.state.map).library.jumpTo({ center: [12.5, 42], zoom: 6 }));
      await idle(page);
      const far = await page.textContent('.maplibregl-ctrl-attrib-inner');
      assert.doesNotMatch(far, /Cartografia catastale|Indirizzi:/, far);
    } finally {
      await context.close();
    }
  }
});

test('the first view: where it was left, else the demo’s first sample parcel, else Italy with a hint', async () => {
  const centre = async (page) => page.evaluate(async () => {
    const map = (await window.zolvira.state.map).library;
    return { ...map.getCenter(), zoom: map.getZoom() };
  });
  // Kept on this device.
  let opened = await openWith(null, { storage: { mapView: JSON.stringify({ center: [11.92, 45.386], zoom: 15.5 }) } });
  try {
    const at = await centre(opened.page);
    assert.ok(Math.abs(at.lng - 11.92) < 1e-3 && Math.abs(at.lat - 45.386) < 1e-3 && Math.abs(at.zoom - 15.5) < 0.01, JSON.stringify(at));
    await opened.page.evaluate(async () => (await window.zolvira.state.map).library.jumpTo({ center: [9.2, 45.48], zoom: 16 }));
    await until(opened.page, () => JSON.parse(localStorage.getItem('mapView') ?? 'null')?.zoom === 16);
  } finally {
    await opened.context.close();
  }
  // The demo: its first sample parcel (Milano, sheet 261).
  opened = await openWith(null);
  try {
    await until(opened.page, async () => {
      const map = (await window.zolvira.state.map).library;
      const c = map.getCenter();
      return Math.abs(c.lng - 9.206) < 0.01 && Math.abs(c.lat - 45.479) < 0.01 && map.getZoom() > 14;
    });
  } finally {
    await opened.context.close();
  }
  // A service that names no first parcel: Italy, with the hint to type a place.
  opened = await openPage(browser, { storage: { 'zolvira-welcomed': '1' } });
  try {
    await opened.page.route('**/demo-map/v1/areas', async (route) => {
      const answer = await route.fetch();
      const body = await answer.json();
      delete body.start;
      await route.fulfill({ response: answer, json: body });
    });
    await openFrame(opened.page, server.url);
    await opened.page.evaluate(async () => { window.zolvira = await import('./frame/desktop.js'); });
    await opened.page.waitForFunction(() => Boolean(window.zolvira.state.map), null, { timeout: 30000 });
    await opened.page.evaluate(() => window.zolvira.state.map);
    const at = await centre(opened.page);
    assert.ok(at.zoom < 7 && at.lng > 10 && at.lng < 15, JSON.stringify(at));
    await opened.page.waitForSelector('#map-hint:not([hidden])');
    assert.equal(await opened.page.textContent('#map-hint'), 'Scrivi un luogo, un indirizzo o una particella nel campo in alto');
    await mkdir(SHOTS, { recursive: true });
    await opened.page.screenshot({ path: `${SHOTS}/map-first-launch.png` });
  } finally {
    await opened.context.close();
  }
});

test('without a cadastral-map service the agency’s WMS is drawn, a touch names the parcel, and “Unità e rendite” runs', async () => {
  const origin = server.origin;
  const before = server.requests.length;
  const { page, context, problems } = await openWith({
    mapService: '', geoService: `${origin}/demo-geo`, geoKey: DEMO_KEY, cadastreWms: { url: `${origin}/demo-map/wms` },
  });
  try {
    const parcel = server.maps.layout.parcels.find((p) => p.props.comune === 'F205' && p.props.foglio === '0261' && p.props.particella === '92');
    const at = labelPoint(parcel.rings);
    await page.evaluate(async (point) => (await window.zolvira.state.map).library.jumpTo({ center: point, zoom: 17.5 }), at);
    await idle(page);
    const asked = server.requests.slice(before).filter((r) => r.service === 'map');
    assert.ok(asked.some((r) => r.path === '/wms' && r.query.REQUEST === 'GetMap'), 'the WMS draws the parcels');
    assert.ok(!asked.some((r) => r.path.startsWith('/v1/')), 'the maker’s cadastral-map service is never asked');
    await mkdir(SHOTS, { recursive: true });
    await page.screenshot({ path: `${SHOTS}/map-wms.png` });
    const point = await page.evaluate(async (p) => {
      const map = (await window.zolvira.state.map).library;
      const xy = map.project(p);
      const box = map.getCanvas().getBoundingClientRect();
      return { x: box.left + xy.x, y: box.top + xy.y };
    }, at);
    await page.mouse.click(point.x, point.y);
    await page.waitForFunction(() => window.zolvira.state.parcel?.place && !document.getElementById('parcel-title').classList.contains('muted'), null, { timeout: 20000 });
    const card = await parcelShown(page);
    assert.match(card.over, /^Milano · foglio 261 · particella 92$|^Milano$/, card.over);
    assert.ok(/particella 92/.test(`${card.over} ${card.title}`), `${card.over} / ${card.title}`);
    assert.equal(card.units, true);
    await page.waitForFunction(() => !document.getElementById('parcel-units').disabled);
    await page.click('#parcel-units');
    await page.waitForSelector('#captcha-dialog[open]');
    await page.fill('#captcha-input', 'x7k2p');
    await page.click('#captcha-dialog button[type="submit"]');
    await page.waitForFunction(() => document.body.dataset.view === 'search');
    const units = await page.evaluate(() => window.zolvira.core.state.results.property?.properties?.length ?? 0);
    assert.ok(units >= 4, `units of the parcel: ${units}`);
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});

// A town of small parcels seen from afar: the parcels, specks of a few pixels, are left out (the
// sheets stay) and the map asks to come closer; they can still be touched, and closer in they are
// drawn again. Chromium with SwiftShader, on the demo map services with a synthetic town.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import { createRequire } from 'node:module';
import path from 'node:path';
import { startMapServer, DEMO_KEY } from './helpers/map-server.mjs';
import { ROOT } from './helpers/server.mjs';
import { launchMap, openMapPage, parcelShown, until } from './helpers/map-page.mjs';

const require = createRequire(import.meta.url);
const { createMapServices } = require(path.join(ROOT, 'tools/agency/maps/index.js'));
const SHOTS = '/tmp/shots';
const HINT = 'Avvicina per vedere le particelle';

let server;
let browser;
let centre;

before(async () => {
  server = await startMapServer();
  // The demo's services with a town of 20 m parcels, mounted where the page asks.
  const big = createMapServices({ geoKey: DEMO_KEY, synthetic: 4000 });
  big.setOrigins({ map: `${server.origin}/demo-map`, geo: `${server.origin}/demo-geo` });
  server.maps.handlers.map = big.handlers.map;
  server.maps.handlers.geo = big.handlers.geo;
  const { box } = big.layout.towns.G478;
  centre = [(box[0] + box[2]) / 2, (box[1] + box[3]) / 2];
  browser = await launchMap();
});

after(async () => {
  await browser?.close();
  await server?.close();
});

/** Jumps there and waits until the map rests, then reads what it draws of the parcels. */
async function lookAt(page, at, zoom) {
  return page.evaluate(async ({ at: c, z }) => {
    const map = (await window.zolvira.state.map).library;
    map.jumpTo({ center: c, zoom: z });
    await new Promise((resolve) => { map.once('idle', resolve); map.triggerRepaint(); });
    // The measure is taken when the map rests; the next rest has drawn with it.
    await new Promise((resolve) => { map.once('idle', resolve); map.triggerRepaint(); });
    const hint = document.getElementById('map-hint');
    return {
      fill: map.getPaintProperty('cadastre-italia-fill', 'fill-opacity'),
      line: map.getPaintProperty('cadastre-italia-line', 'line-opacity'),
      sheets: map.queryRenderedFeatures({ layers: ['cadastre-italia-sheets'] }).length,
      hint: hint.hidden ? null : hint.textContent,
    };
  }, { at, z: zoom });
}

test('small parcels from afar are left out with the hint to come closer, touched still, and drawn again up close', async () => {
  const { page, context } = await openMapPage(browser, server.url, {
    storage: { 'zolvira-welcomed': '1', mapView: JSON.stringify({ center: centre, zoom: 16 }) },
  });
  try {
    const close = await lookAt(page, centre, 16);
    assert.notEqual(close.line, 0, 'outlines drawn up close');
    assert.notEqual(close.fill, 0);
    assert.equal(close.hint, null);

    const far = await lookAt(page, centre, 14);
    assert.equal(far.line, 0, 'no outlines from afar');
    assert.equal(far.fill, 0);
    assert.ok(far.sheets > 0, 'the sheets stay');
    assert.equal(far.hint, HINT);
    await mkdir(SHOTS, { recursive: true });
    await page.screenshot({ path: `${SHOTS}/map-specks.png` });

    // A touch in the middle of the town still finds its parcel.
    const box = await page.locator('#map').boundingBox();
    await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
    await until(page, () => !document.getElementById('parcel-card').hidden);
    const shown = await parcelShown(page);
    assert.match(`${shown.over} · ${shown.title}`, /^Perugia · Foglio \d+ · particella \d+$/);

    const back = await lookAt(page, centre, 16.2);
    assert.notEqual(back.line, 0, 'outlines drawn again');
    assert.equal(back.hint, null);
  } finally {
    await context.close();
  }
});

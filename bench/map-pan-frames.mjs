#!/usr/bin/env node
// Frame times while panning at zoom 14 over a synthetic municipality of 100,000 parcels (the
// demo map services with one more town), in Chromium drawing WebGL through SwiftShader. The
// view is first loaded, then panned back and forth a few pixels a frame, and the time between
// frames is read from requestAnimationFrame. Aim: p95 under 33 ms. Prints figures; asserts nothing.
// Another zoom shows the cost where the parcels are drawn one by one (from about 14.8 here).
//   node bench/map-pan-frames.mjs [frames] [parcels] [zoom]

import { createRequire } from 'node:module';
import path from 'node:path';
import { startMapServer, DEMO_KEY } from '../tests/ui/helpers/map-server.mjs';
import { ROOT } from '../tests/ui/helpers/server.mjs';
import { launchMap, openMapPage } from '../tests/ui/helpers/map-page.mjs';

const require = createRequire(import.meta.url);
const { createMapServices } = require(path.join(ROOT, 'tools/agency/maps/index.js'));
const frames = Number(process.argv[2] ?? 240);
const count = Number(process.argv[3] ?? 100000);
const zoom = Number(process.argv[4] ?? 14);

const server = await startMapServer();
// The same mounts, with the services of the larger map.
const big = createMapServices({ geoKey: DEMO_KEY, synthetic: count });
big.setOrigins({ map: `${server.origin}/demo-map`, geo: `${server.origin}/demo-geo` });
server.maps.handlers.map = big.handlers.map;
server.maps.handlers.geo = big.handlers.geo;
const town = big.layout.towns.G478;
const centre = [(town.box[0] + town.box[2]) / 2, (town.box[1] + town.box[3]) / 2];

const browser = await launchMap();
const percentile = (list, p) => [...list].sort((a, b) => a - b)[Math.min(list.length - 1, Math.floor(list.length * p))];
try {
  const { page, context } = await openMapPage(browser, server.url, {
    storage: { 'zolvira-welcomed': '1', mapView: JSON.stringify({ center: centre, zoom }) },
  });
  const result = await page.evaluate(async ({ frames: n }) => {
    const map = (await window.zolvira.state.map).library;
    const idle = () => new Promise((resolve) => { map.once('idle', resolve); map.triggerRepaint(); });
    await idle();
    // Both ways once, so that the tiles of the whole swing are in before measuring.
    const swing = 240;
    map.panBy([swing, 0], { animate: false });
    await idle();
    map.panBy([-2 * swing, 0], { animate: false });
    await idle();
    map.panBy([swing, 0], { animate: false });
    await idle();
    const drawn = map.queryRenderedFeatures({ layers: ['cadastre-italia-fill'] }).length;
    // Where they are specks the map leaves the outlines out (and the pieces can still be touched).
    const outlined = map.getPaintProperty('cadastre-italia-line', 'line-opacity') !== 0;
    const times = [];
    let step = 8;
    let offset = 0;
    await new Promise((resolve) => {
      let last = null;
      const frame = (now) => {
        if (last !== null) times.push(now - last);
        last = now;
        if (times.length >= n) {
          resolve();
          return;
        }
        if (Math.abs(offset + step) > swing) step = -step;
        offset += step;
        map.panBy([step, 0], { animate: false });
        requestAnimationFrame(frame);
      };
      requestAnimationFrame(frame);
    });
    return { times, drawn, outlined, zoom: map.getZoom() };
  }, { frames });
  const { times } = result;
  process.stdout.write(`pan at zoom ${result.zoom.toFixed(1)} over ${count} parcels (${result.drawn} parcel pieces in view, `
    + `${result.outlined ? 'outlined one by one' : 'left out as specks'}): `
    + `p50 ${percentile(times, 0.5).toFixed(1)} ms, p95 ${percentile(times, 0.95).toFixed(1)} ms, max ${Math.max(...times).toFixed(1)} ms (${times.length} frames, `
    // Frames come at the display's beat: one that misses it takes two, so p95 is a step of it.
    + `${((100 * times.filter((t) => t > 20).length) / times.length).toFixed(1)}% longer than one beat)\n`);
  process.stdout.write(['FIGURE', `map pan frame time p95 at zoom ${zoom}, ${count} parcels`, percentile(times, 0.95).toFixed(1), 'ms', '33', '—'].join('\t') + '\n');
  await context.close();
} finally {
  await browser.close();
  await server.close();
}

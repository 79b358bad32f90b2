#!/usr/bin/env node
// Figures of the demo map services: how long a vector tile takes to build (first time and
// from the cache), how large it is, and how many tiles the first view of each municipality
// asks for at the zoom the map shows it.
//
//   node bench/map-tiles.mjs

import { createRequire } from 'node:module';
import { performance } from 'node:perf_hooks';

const require = createRequire(import.meta.url);
const { createMapServices } = require('../tools/agency/maps/index.js');
const { tileRange, worldPoint } = require('../tools/agency/maps/mvt.js');

const VIEW = { width: 1280, height: 800, padding: 40 };
const TILE_SIZE = 512; // the map library's vector tiles cover 512 pixels at their zoom
const PARCEL_ZOOM = 13;
const MAX_ZOOM = 17;
const BUILDING_ZOOM = 15;

const stats = (list) => {
  const sorted = [...list].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  return { n: list.length, mean: list.reduce((s, v) => s + v, 0) / list.length, p50: at(0.5), p95: at(0.95), max: sorted[sorted.length - 1] };
};
const ms = (v) => `${v.toFixed(3)} ms`;

const maps = createMapServices();
const { layout } = maps;
const areaOf = (code) => (layout.towns[code].extra.area || 'italia');

console.log('map-tiles: cadastral tiles over every sheet of the demo');
for (let z = PARCEL_ZOOM; z <= MAX_ZOOM; z += 1) {
  const cold = [];
  const warm = [];
  const sizes = [];
  const seen = new Set();
  for (const town of Object.values(layout.towns)) {
    for (const sheet of town.sheets) {
      const r = tileRange(sheet.bounds, z);
      for (let x = r.minX; x <= r.maxX; x += 1) {
        for (let y = r.minY; y <= r.maxY; y += 1) {
          const key = `${areaOf(town.code)}/${x}/${y}`;
          if (seen.has(key)) continue;
          seen.add(key);
          let t = performance.now();
          const tile = maps.cadastreTile(areaOf(town.code), z, x, y);
          cold.push(performance.now() - t);
          t = performance.now();
          maps.cadastreTile(areaOf(town.code), z, x, y);
          warm.push(performance.now() - t);
          sizes.push(tile.length);
        }
      }
    }
  }
  const c = stats(cold);
  const s = stats(sizes);
  console.log(`  z${z}: ${c.n} tiles, build mean ${ms(c.mean)} p50 ${ms(c.p50)} p95 ${ms(c.p95)} max ${ms(c.max)}; cached mean ${ms(stats(warm).mean)}; size mean ${Math.round(s.mean)} B max ${s.max} B`);
  console.log(['FIGURE', `cadastral tile build z${z} (p95)`, c.p95.toFixed(2), 'ms', '—', '—'].join('\t'));
}

{
  const cold = [];
  for (let x = 16; x <= 18; x += 1) for (let y = 10; y <= 12; y += 1) {
    const t = performance.now();
    maps.basemapTile(5, x, y);
    cold.push(performance.now() - t);
  }
  const c = stats(cold);
  console.log(`  street map z5 (land of Italy and neighbours): ${c.n} tiles, build mean ${ms(c.mean)} max ${ms(c.max)}`);
  console.log(['FIGURE', 'street tile build z5 (mean)', c.mean.toFixed(2), 'ms', '—', '—'].join('\t'));
}

/** The zoom at which the map library frames a box in the view with padding. */
function fitZoom(box) {
  const a = worldPoint(box[0], box[3]);
  const b = worldPoint(box[2], box[1]);
  const w = (b[0] - a[0]) * TILE_SIZE;
  const h = (b[1] - a[1]) * TILE_SIZE;
  return Math.log2(Math.min((VIEW.width - 2 * VIEW.padding) / w, (VIEW.height - 2 * VIEW.padding) / h));
}

/** The tiles of a source that a view centred on a point at a zoom asks for. */
function tilesOfView(centre, zoom, minzoom, maxzoom, bounds) {
  if (zoom < minzoom) return 0;
  const tz = Math.min(maxzoom, Math.floor(zoom));
  const world = TILE_SIZE * 2 ** zoom;
  const [cx, cy] = worldPoint(...centre);
  const half = [VIEW.width / 2 / world, VIEW.height / 2 / world];
  const n = 2 ** tz;
  const x0 = Math.floor((cx - half[0]) * n);
  const x1 = Math.floor((cx + half[0]) * n);
  const y0 = Math.floor((cy - half[1]) * n);
  const y1 = Math.floor((cy + half[1]) * n);
  const inBounds = tileRange(bounds, tz);
  let count = 0;
  for (let x = x0; x <= x1; x += 1) for (let y = y0; y <= y1; y += 1) {
    if (x >= inBounds.minX && x <= inBounds.maxX && y >= inBounds.minY && y <= inBounds.maxY) count += 1;
  }
  return count;
}

console.log(`map-tiles: first view of each municipality in a ${VIEW.width}×${VIEW.height} view (${TILE_SIZE}-pixel tiles)`);
for (const town of Object.values(layout.towns)) {
  const box = town.box;
  const centre = [(box[0] + box[2]) / 2, (box[1] + box[3]) / 2];
  const zoom = Math.min(20, fitZoom(box));
  // The map asks every tile of the view inside its area's bounds, empty or not.
  const bounds = maps.areaBounds[areaOf(town.code)];
  const atFit = tilesOfView(centre, zoom, PARCEL_ZOOM, MAX_ZOOM, bounds);
  const at14 = tilesOfView(centre, 14, PARCEL_ZOOM, MAX_ZOOM, bounds);
  const at16 = tilesOfView(centre, 16, PARCEL_ZOOM, MAX_ZOOM, bounds);
  const buildings16 = tilesOfView(centre, 16, BUILDING_ZOOM, MAX_ZOOM, bounds);
  console.log(`  ${town.name.padEnd(12)} fit zoom ${zoom.toFixed(2)}: ${atFit} cadastral tiles${zoom < PARCEL_ZOOM ? ' (below the parcels’ zoom: hint only)' : ''}; at zoom 14: ${at14}; at zoom 16: ${at16} cadastral + ${buildings16} building tiles`);
  console.log(['FIGURE', `map tiles, first view of ${town.name}`, atFit, 'tiles', '—', '—'].join('\t'));
}

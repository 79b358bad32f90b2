#!/usr/bin/env node
// Generates web/map/italy-area.js: the outline of Italy and its islands that the map keeps its
// centre in, pushed a few kilometres out to sea and beyond the land border, and simplified to
// a small table (a ring around the mainland with Sicily, one around Sardinia, nine around
// smaller islands and groups of islands).
//
//   node tools/data/make-italy-area.mjs [--out web/map/italy-area.js]
//
// Source: Natural Earth 1:10m countries, from the npm package world-atlas (TopoJSON, read
// with topojson-client). The land is drawn on a grid of 1 km cells, grown by BUFFER_KM, and
// its outlines are followed and thinned; a point is dropped only when the shortcut it leaves
// stays clear of the land grown by MARGIN_KM, so the area always holds every coast.

import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

const require = createRequire(import.meta.url);
const { feature } = require('topojson-client');
const topology = require('world-atlas/countries-10m.json');
const atlasVersion = require('world-atlas/package.json').version;

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const BUFFER_KM = 9;
const MARGIN_KM = 3;
const CELL_KM = 1;
const SIZES = { main: 530, sardinia: 90, smallRings: 9, smallMin: 16, smallMax: 25 };
const KM_PER_DEGREE = 111.2;
const LON0 = 12.5;
const LAT0 = 42;
const COS0 = Math.cos((LAT0 * Math.PI) / 180);

const toKm = ([lon, lat]) => [(lon - LON0) * KM_PER_DEGREE * COS0, (lat - LAT0) * KM_PER_DEGREE];
const toDegrees = ([x, y]) => [LON0 + x / (KM_PER_DEGREE * COS0), LAT0 + y / KM_PER_DEGREE];

function italyOutlines() {
  const countries = feature(topology, topology.objects.countries).features;
  const italy = countries.find((c) => c.properties.name === 'Italy');
  if (!italy) throw new Error('world-atlas: Italy not found');
  const polygons = italy.geometry.type === 'Polygon' ? [italy.geometry.coordinates] : italy.geometry.coordinates;
  // Only the outlines: San Marino and the Vatican, holes in Italy's land, lie inside the area.
  return polygons.map((rings) => rings[0].map(toKm));
}

function makeGrid(outlines) {
  const pad = BUFFER_KM + 10;
  const xs = outlines.flat().map((p) => p[0]);
  const ys = outlines.flat().map((p) => p[1]);
  const x0 = Math.min(...xs) - pad;
  const y0 = Math.min(...ys) - pad;
  const w = Math.ceil((Math.max(...xs) + pad - x0) / CELL_KM);
  const h = Math.ceil((Math.max(...ys) + pad - y0) / CELL_KM);
  return { x0, y0, w, h, land: new Uint8Array(w * h) };
}

/** Marks the cells whose centres lie in an outline, and every cell that holds a vertex. */
function drawLand(grid, outlines) {
  const { x0, y0, w, h, land } = grid;
  for (const ring of outlines) {
    for (let j = 0; j < h; j += 1) {
      const y = y0 + (j + 0.5) * CELL_KM;
      const cross = [];
      for (let k = 0; k < ring.length; k += 1) {
        const a = ring[k];
        const b = ring[(k + 1) % ring.length];
        if ((a[1] > y) !== (b[1] > y)) cross.push(a[0] + ((y - a[1]) * (b[0] - a[0])) / (b[1] - a[1]));
      }
      cross.sort((p, q) => p - q);
      for (let k = 0; k + 1 < cross.length; k += 2) {
        const from = Math.max(0, Math.ceil((cross[k] - x0) / CELL_KM - 0.5));
        const to = Math.min(w - 1, Math.floor((cross[k + 1] - x0) / CELL_KM - 0.5));
        for (let i = from; i <= to; i += 1) land[j * w + i] = 1;
      }
    }
    for (const [x, y] of ring) {
      land[Math.floor((y - y0) / CELL_KM) * w + Math.floor((x - x0) / CELL_KM)] = 1;
    }
  }
}

// Felzenszwalb's squared Euclidean distance transform, one line at a time.
function distance1d(f, n) {
  const d = new Float64Array(n);
  const v = new Int32Array(n);
  const z = new Float64Array(n + 1);
  let k = 0;
  v[0] = 0;
  z[0] = -Infinity;
  z[1] = Infinity;
  for (let q = 1; q < n; q += 1) {
    let s;
    for (;;) {
      s = ((f[q] + q * q) - (f[v[k]] + v[k] * v[k])) / (2 * q - 2 * v[k]);
      if (s <= z[k]) k -= 1;
      else break;
    }
    k += 1;
    v[k] = q;
    z[k] = s;
    z[k + 1] = Infinity;
  }
  k = 0;
  for (let q = 0; q < n; q += 1) {
    while (z[k + 1] < q) k += 1;
    d[q] = (q - v[k]) ** 2 + f[v[k]];
  }
  return d;
}

/** Squared distance, in cells, from every cell to the nearest land cell. */
function distanceToLand({ w, h, land }) {
  const BIG = 1e12;
  const out = new Float64Array(w * h);
  const col = new Float64Array(h);
  for (let i = 0; i < w; i += 1) {
    for (let j = 0; j < h; j += 1) col[j] = land[j * w + i] ? 0 : BIG;
    const d = distance1d(col, h);
    for (let j = 0; j < h; j += 1) out[j * w + i] = d[j];
  }
  const row = new Float64Array(w);
  for (let j = 0; j < h; j += 1) {
    for (let i = 0; i < w; i += 1) row[i] = out[j * w + i];
    const d = distance1d(row, w);
    for (let i = 0; i < w; i += 1) out[j * w + i] = d[i];
  }
  return out;
}

/**
 * The outer outlines of the cells set in a mask, along the cells' edges, anticlockwise
 * (holes are left out: what they enclose belongs to the area).
 */
function outlinesOf(mask, w, h) {
  const at = (i, j) => i >= 0 && j >= 0 && i < w && j < h && mask[j * w + i] === 1;
  const edges = new Map(); // start vertex -> list of end vertices
  const key = (i, j) => j * (w + 1) + i;
  const add = (a, b) => {
    const k = key(...a);
    if (!edges.has(k)) edges.set(k, []);
    edges.get(k).push(b);
  };
  for (let j = 0; j < h; j += 1) {
    for (let i = 0; i < w; i += 1) {
      if (!at(i, j)) continue;
      // Edges with the set cell on their left, y growing northwards with j.
      if (!at(i, j - 1)) add([i, j], [i + 1, j]);
      if (!at(i + 1, j)) add([i + 1, j], [i + 1, j + 1]);
      if (!at(i, j + 1)) add([i + 1, j + 1], [i, j + 1]);
      if (!at(i - 1, j)) add([i, j + 1], [i, j]);
    }
  }
  const rings = [];
  for (const [startKey, list] of edges) {
    while (list.length) {
      const ring = [[startKey % (w + 1), Math.floor(startKey / (w + 1))]];
      let prev = ring[0];
      let next = list.pop();
      let dir = [next[0] - prev[0], next[1] - prev[1]];
      while (!(next[0] === ring[0][0] && next[1] === ring[0][1])) {
        ring.push(next);
        const out = edges.get(key(...next));
        // Where two outlines touch at a corner, turn left so that each stays on its own cells.
        let pick = 0;
        if (out.length > 1) {
          const left = [-dir[1], dir[0]];
          const found = out.findIndex((p) => p[0] - next[0] === left[0] && p[1] - next[1] === left[1]);
          pick = found >= 0 ? found : 0;
        }
        const step = out.splice(pick, 1)[0];
        prev = next;
        next = step;
        dir = [next[0] - prev[0], next[1] - prev[1]];
      }
      rings.push(ring);
    }
  }
  return rings.filter((r) => ringArea(r) > 0);
}

function ringArea(ring) {
  let s = 0;
  for (let k = 0; k < ring.length; k += 1) {
    const a = ring[k];
    const b = ring[(k + 1) % ring.length];
    s += a[0] * b[1] - b[0] * a[1];
  }
  return s / 2;
}

function withoutStraightPoints(ring) {
  return ring.filter((p, k) => {
    const a = ring[(k + ring.length - 1) % ring.length];
    const b = ring[(k + 1) % ring.length];
    return (p[0] - a[0]) * (b[1] - a[1]) - (p[1] - a[1]) * (b[0] - a[0]) !== 0;
  });
}

/**
 * Drops points, the one whose triangle with its neighbours is smallest first, until `target`
 * are left; a point whose removal would cut into `keep` (a mask of cells) stays.
 */
function thin(ring, target, keep, grid) {
  const { w, h } = grid;
  const pts = ring.slice();
  const blocked = (a, b, c) => {
    const cross = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
    if (cross <= 0) return false; // a reflex point: removing it only widens the area
    const minI = Math.max(0, Math.floor(Math.min(a[0], b[0], c[0])) - 1);
    const maxI = Math.min(w - 1, Math.ceil(Math.max(a[0], b[0], c[0])) + 1);
    const minJ = Math.max(0, Math.floor(Math.min(a[1], b[1], c[1])) - 1);
    const maxJ = Math.min(h - 1, Math.ceil(Math.max(a[1], b[1], c[1])) + 1);
    const side = (p, q, r) => (q[0] - p[0]) * (r[1] - p[1]) - (q[1] - p[1]) * (r[0] - p[0]);
    for (let j = minJ; j <= maxJ; j += 1) {
      for (let i = minI; i <= maxI; i += 1) {
        if (!keep[j * w + i]) continue;
        // Any corner or the centre of a kept cell inside the cut-off triangle blocks the cut.
        for (const p of [[i + 0.5, j + 0.5], [i, j], [i + 1, j], [i, j + 1], [i + 1, j + 1]]) {
          if (side(a, b, p) >= 0 && side(b, c, p) >= 0 && side(c, a, p) >= 0) return true;
        }
      }
    }
    return false;
  };
  const cost = (k) => {
    const n = pts.length;
    const a = pts[(k + n - 1) % n];
    const b = pts[k];
    const c = pts[(k + 1) % n];
    if (blocked(a, b, c)) return Infinity;
    return Math.abs((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]));
  };
  const costs = pts.map((_, k) => cost(k));
  while (pts.length > target) {
    let best = -1;
    for (let k = 0; k < pts.length; k += 1) if (costs[k] < Infinity && (best < 0 || costs[k] < costs[best])) best = k;
    if (best < 0) break;
    pts.splice(best, 1);
    costs.splice(best, 1);
    const n = pts.length;
    for (const k of [(best + n - 1) % n, best % n]) costs[k] = cost(k);
  }
  return pts;
}

function insideAny(rings, [x, y]) {
  let inside = false;
  for (const ring of rings) {
    for (let k = 0, m = ring.length - 1; k < ring.length; m = k, k += 1) {
      const a = ring[k];
      const b = ring[m];
      if ((a[1] > y) !== (b[1] > y) && x < ((b[0] - a[0]) * (y - a[1])) / (b[1] - a[1]) + a[0]) inside = !inside;
    }
  }
  return inside;
}

function main() {
  const outArg = process.argv.indexOf('--out');
  const out = path.resolve(ROOT, outArg > 0 ? process.argv[outArg + 1] : 'web/map/italy-area.js');
  const outlines = italyOutlines();
  const grid = makeGrid(outlines);
  drawLand(grid, outlines);
  const dist = distanceToLand(grid);
  const cells = (km) => (km / CELL_KM) ** 2;
  const grown = new Uint8Array(grid.w * grid.h);
  const keep = new Uint8Array(grid.w * grid.h);
  for (let k = 0; k < dist.length; k += 1) {
    grown[k] = dist[k] <= cells(BUFFER_KM) ? 1 : 0;
    keep[k] = dist[k] <= cells(MARGIN_KM) ? 1 : 0;
  }
  const rings = outlinesOf(grown, grid.w, grid.h).map(withoutStraightPoints).sort((a, b) => ringArea(b) - ringArea(a));
  const wanted = 2 + SIZES.smallRings;
  if (rings.length < wanted) throw new Error(`only ${rings.length} rings around Italy's land, ${wanted} wanted`);
  const chosen = rings.slice(0, wanted);
  const perimeter = (r) => r.reduce((s, p, k) => s + Math.hypot(r[(k + 1) % r.length][0] - p[0], r[(k + 1) % r.length][1] - p[1]), 0);
  const small = chosen.slice(2).map(perimeter);
  const [pMin, pMax] = [Math.min(...small), Math.max(...small)];
  const targets = chosen.map((r, k) => {
    if (k === 0) return SIZES.main;
    if (k === 1) return SIZES.sardinia;
    const t = pMax > pMin ? (perimeter(r) - pMin) / (pMax - pMin) : 0;
    return Math.round(SIZES.smallMin + t * (SIZES.smallMax - SIZES.smallMin));
  });
  const area = chosen.map((ring, k) => {
    const thinned = thin(ring, targets[k], keep, grid);
    if (thinned.length !== targets[k]) throw new Error(`ring ${k} kept ${thinned.length} points, ${targets[k]} wanted`);
    const degrees = thinned.map(([i, j]) => toDegrees([grid.x0 + i * CELL_KM, grid.y0 + j * CELL_KM]));
    return degrees.map(([lon, lat]) => [Math.round(lon * 1000) / 1000, Math.round(lat * 1000) / 1000]);
  });
  // The second ring must be Sardinia's, and every coast must lie inside the area.
  const sardinia = [9.0, 40.0];
  if (!insideAny([area[1]], sardinia)) throw new Error('the second ring is not around Sardinia');
  const coast = feature(topology, topology.objects.countries).features.find((c) => c.properties.name === 'Italy');
  const polygons = coast.geometry.type === 'Polygon' ? [coast.geometry.coordinates] : coast.geometry.coordinates;
  let outside = 0;
  let total = 0;
  for (const rings2 of polygons) {
    for (const p of rings2[0]) {
      total += 1;
      if (!insideAny(area, p)) outside += 1;
    }
  }
  const lines = area.map((ring) => `  [${[...ring, ring[0]].map(([x, y]) => `[${x},${y}]`).join(',')}],`);
  const text = `// Generated by tools/data/make-italy-area.mjs from Natural Earth 1:10m (world-atlas ${atlasVersion});
// do not edit. The outline of Italy and its islands, some ${MARGIN_KM}-${BUFFER_KM} km out to sea and beyond the land
// border: eleven closed rings of [longitude, latitude] (each ends with its first point again),
// the mainland with Sicily first, then Sardinia, then nine smaller islands and groups of islands.

/** @type {ReadonlyArray<ReadonlyArray<[number, number]>>} */
export const AREA = [
${lines.join('\n')}
];
`;
  fs.writeFileSync(out, text);
  process.stdout.write(`italy-area: ${area.map((r) => r.length).join(', ')} points; ${rings.length} rings found, ${wanted} kept; coast points outside: ${outside} of ${total}\n`);
  if (outside) process.exitCode = 1;
}

main();

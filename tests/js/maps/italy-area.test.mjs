// The outline of Italy that the map keeps its centre in: its rings, what lies inside it, and
// that the file kept in the repository is what its generator makes.

import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';
import { AREA } from '../../../web/map/italy-area.js';

const require = createRequire(import.meta.url);
const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..', '..');
const { buildLayout } = require('../../../tools/agency/maps/layout.js');

/** Even-odd over every ring together, as the map's reach decides it. */
function inside([x, y]) {
  let odd = false;
  for (const ring of AREA) {
    for (let k = 0, m = ring.length - 1; k < ring.length; m = k, k += 1) {
      const a = ring[k];
      const b = ring[m];
      if ((a[1] > y) !== (b[1] > y) && x < ((b[0] - a[0]) * (y - a[1])) / (b[1] - a[1]) + a[0]) odd = !odd;
    }
  }
  return odd;
}

const insideRing = (ring, p) => {
  let odd = false;
  for (let k = 0, m = ring.length - 1; k < ring.length; m = k, k += 1) {
    const a = ring[k];
    const b = ring[m];
    if ((a[1] > p[1]) !== (b[1] > p[1]) && p[0] < ((b[0] - a[0]) * (p[1] - a[1])) / (b[1] - a[1]) + a[0]) odd = !odd;
  }
  return odd;
};

test('eleven closed rings: the mainland with Sicily, Sardinia, nine smaller islands', () => {
  assert.equal(AREA.length, 11);
  for (const ring of AREA) {
    assert.deepEqual(ring[0], ring[ring.length - 1], 'each ring ends where it starts');
    for (const [lon, lat] of ring) {
      assert.equal(Math.round(lon * 1000) / 1000, lon);
      assert.equal(Math.round(lat * 1000) / 1000, lat);
    }
  }
  const sizes = AREA.map((ring) => new Set(ring.map((p) => p.join())).size);
  assert.equal(sizes[0], 530);
  assert.equal(sizes[1], 90);
  for (const size of sizes.slice(2)) assert.ok(size >= 16 && size <= 25, `${size} points`);
  assert.ok(insideRing(AREA[0], [13.36, 38.12]) && insideRing(AREA[0], [12.5, 41.9]), 'Palermo and Rome in the first ring');
  assert.ok(insideRing(AREA[1], [9.11, 39.22]), 'Cagliari in the second');
});

test('the sample municipalities, the coasts and the islands lie inside; the neighbours do not', () => {
  const layout = buildLayout();
  for (const town of Object.values(layout.towns)) {
    const [w, s, e, n] = town.box;
    for (const corner of [[w, s], [w, n], [e, s], [e, n]]) assert.ok(inside(corner), `${town.name} ${corner}`);
  }
  const places = {
    Venezia: [12.3155, 45.4408], Trieste: [13.7768, 45.6495], Aosta: [7.3154, 45.7372], Bolzano: [11.3548, 46.4983],
    Lampedusa: [12.6, 35.5], Pantelleria: [11.95, 36.8], Lipari: [14.95, 38.47], Elba: [10.28, 42.78],
    'San Marino': [12.4578, 43.9424], Otranto: [18.49, 40.146], Ventimiglia: [7.6, 43.79],
  };
  for (const [name, p] of Object.entries(places)) assert.ok(inside(p), name);
  const outside = {
    Ajaccio: [8.7369, 41.9192], Valletta: [14.5146, 35.8989], Tunis: [10.1815, 36.8065], Zurich: [8.5417, 47.3769],
    Ljubljana: [14.5058, 46.0569], Split: [16.4402, 43.5081], Nice: [7.262, 43.7102], 'Adriatic middle': [15.5, 43.0],
  };
  for (const [name, p] of Object.entries(outside)) assert.ok(!inside(p), name);
});

test('the file kept is the one its generator makes from the npm data package', () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zolvira-italy-area-'));
  try {
    const out = path.join(dir, 'italy-area.js');
    execFileSync(process.execPath, [path.join(ROOT, 'tools', 'data', 'make-italy-area.mjs'), '--out', out], { stdio: 'pipe', timeout: 60000 });
    assert.equal(fs.readFileSync(out, 'utf8'), fs.readFileSync(path.join(ROOT, 'web', 'map', 'italy-area.js'), 'utf8'));
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

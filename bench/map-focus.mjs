#!/usr/bin/env node
// How long `focus` takes from a parcel asked to its selection, on the demo map services over
// loopback (WebGL through SwiftShader, so slower than a real screen), and how many tiles a first
// view of a municipality asks for. Prints figures; asserts nothing.
//   node bench/map-focus.mjs [runs]

import { startMapServer } from '../tests/ui/helpers/map-server.mjs';
import { launchMap, openMapPage } from '../tests/ui/helpers/map-page.mjs';

const runs = Number(process.argv[2] ?? 5);
const TARGETS = [
  { kind: 'parcel', comune: 'F205', section: '', sheet: '261', annex: '', parcel: '92' },
  { kind: 'parcel', comune: 'F205', section: '', sheet: '100', annex: '', parcel: '20' },
  { kind: 'parcel', comune: 'G224', section: '', sheet: '87', annex: '', parcel: '142' },
];

const server = await startMapServer();
const browser = await launchMap();
try {
  const timings = [];
  for (let run = 0; run < runs; run += 1) {
    const { page, context } = await openMapPage(browser, server.url);
    for (const target of TARGETS) {
      const ms = await page.evaluate(async (t) => {
        const map = await window.zolvira.state.map;
        const start = performance.now();
        const found = await map.focus(t);
        if (!found) throw new Error(`not found: ${JSON.stringify(t)}`);
        return performance.now() - start;
      }, target);
      timings.push({ target: `${target.comune} ${target.sheet}/${target.parcel}`, first: run === 0, ms });
    }
    await context.close();
  }
  const median = (list) => {
    const sorted = [...list].sort((a, b) => a - b);
    return sorted[Math.floor(sorted.length / 2)];
  };
  for (const name of [...new Set(timings.map((t) => t.target))]) {
    const mine = timings.filter((t) => t.target === name).map((t) => t.ms);
    process.stdout.write(`focus ${name}: median ${median(mine).toFixed(0)} ms, min ${Math.min(...mine).toFixed(0)}, max ${Math.max(...mine).toFixed(0)} (${mine.length} runs)\n`);
    process.stdout.write(['FIGURE', `map focus ${name}`, median(mine).toFixed(0), 'ms', '—', '—'].join('\t') + '\n');
  }

  // A first view of a municipality: the map framed on all its sheets, in a fresh page.
  for (const code of ['F205', 'G224']) {
    const { page, context } = await openMapPage(browser, server.url);
    const before = server.requests.length;
    await page.evaluate(async (c) => {
      const map = await window.zolvira.state.map;
      const municipality = await map.place(c);
      const boxes = municipality.sheets.map((s) => s.bounds);
      const box = [Math.min(...boxes.map((b) => b[0])), Math.min(...boxes.map((b) => b[1])), Math.max(...boxes.map((b) => b[2])), Math.max(...boxes.map((b) => b[3]))];
      map.fit(box);
      const lib = map.library;
      await new Promise((resolve) => { lib.once('idle', resolve); lib.triggerRepaint(); });
    }, code);
    const asked = server.requests.slice(before).filter((r) => r.service === 'map' && r.path.startsWith('/v1/tiles/'));
    const kinds = {};
    for (const r of asked) {
      const kind = r.path.split('/')[3] ?? 'other';
      kinds[kind] = (kinds[kind] ?? 0) + 1;
    }
    const street = server.requests.slice(before).filter((r) => r.service === 'geo' && r.path.startsWith('/v1/basemap/tiles')).length;
    process.stdout.write(`first view of ${code}: ${asked.length} cadastral-map tiles ${JSON.stringify(kinds)}, ${street} street-map tiles\n`);
    process.stdout.write(['FIGURE', `map first view of ${code}: tiles`, `${asked.length} + ${street}`, 'cadastral + street', '—', '—'].join('\t') + '\n');
    await context.close();
  }
} finally {
  await browser.close();
  await server.close();
}

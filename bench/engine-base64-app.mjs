// toBase64 of a 5 MB download in WebKit itself: the engine injected into a page's private script
// world, as the shell injects it into the portal window (bench/bridge_floor.cpp, base64 mode),
// against Node's Buffer on the same bytes; the two texts must be the same.
// Run: scripts/with-session.sh node bench/engine-base64-app.mjs [engine.js]   (another engine, for
// a figure before a change)
import path from 'node:path';

import { ROOT, runFloor, figure } from './lib/floor.mjs';

const SIZE = 5 * 1024 * 1024;
const RUNS = 7;

// The bytes the floor's page makes: the same generator.
const bytes = new Uint8Array(SIZE);
let seed = 42;
for (let i = 0; i < SIZE; i += 1) {
  seed = (Math.imul(seed, 1103515245) + 12345) >>> 0;
  bytes[i] = seed >>> 24;
}
let buffer = Infinity;
let expected = '';
for (let i = 0; i < RUNS; i += 1) {
  const started = process.hrtime.bigint();
  expected = Buffer.from(bytes.buffer).toString('base64');
  buffer = Math.min(buffer, Number(process.hrtime.bigint() - started) / 1e6);
}
const engine = process.argv[2] ? path.resolve(process.argv[2]) : path.join(ROOT, 'engine/engine.js');
const page = JSON.parse(runFloor(['base64', engine, String(SIZE), String(RUNS)]));
if (page.error) throw new Error(page.error);
const same = page.text === expected;
const ratio = page.best / buffer;
console.log(`toBase64 of ${SIZE} bytes in a WebKit page's private world: best ${page.best.toFixed(1)} ms of ${RUNS}; ` +
  `Node's Buffer ${buffer.toFixed(1)} ms; ${ratio.toFixed(2)}×; ${same ? 'the same text' : 'MISMATCH: the texts differ'}`);
figure('toBase64 5 MB in WebKit (private world)', page.best.toFixed(1), 'ms');
figure('toBase64 in WebKit / Node Buffer', ratio.toFixed(2), '×', '≤ 5', ratio <= 5 && same ? 'yes' : 'no');

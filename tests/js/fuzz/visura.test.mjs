// Reading visure the simulated agency draws, from mutated PDFs (pdfLines may reject, with an
// Error, and must end) and from mutated lines (readVisura never throws and keeps its shape).
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import * as pdfjs from 'pdfjs-dist/legacy/build/pdf.mjs';
import { pdfLines, readVisura } from '../../../web/owners.js';

const require = createRequire(import.meta.url);
const { fuzzRun } = require('./lib/short.js');
const { timedAsync, timed } = require('./lib/checks.js');
const { KNOWN } = require('./lib/known.js');

const quiet = { getDocument: (options) => pdfjs.getDocument({ ...options, verbosity: 0 }) };
const finding = (name) => new URL(`./findings/${name}`, import.meta.url);
const HANG_GUARD_MS = 5000;
// Samples write a long line as {before, repeat, times, then}.
const expand = (lines) => lines.map((l) => (typeof l === 'string' ? l : `${l.before || ''}${l.repeat.repeat(l.times)}${l.then || ''}`));

test('mutated visure: pdfLines rejects or reads, readVisura always reads', async (t) => {
  const run = await fuzzRun(t, 'harness-visura.mjs', { iterations: 300 });
  if (!run.mode.long) assert.equal(run.iterations, 300);
  assert.deepEqual(run.fresh.map(run.tell), []);
});

// Reproducers of the known faults (lib/known.js), skipped until they are mended. Under Node pdf.js
// parses on the main thread, where pdfLines's time limit cannot cut a long step short.
const known = (id) => KNOWN.find((k) => k.id === id);
const UNDER_NODE = 'pdf.js runs on the main thread under Node, past the time limit: see tests/js/fuzz/findings/README.md';

test(`known: ${known('pdfjs-huge-object-number').what}`, { skip: UNDER_NODE }, async () => {
  const bytes = new Uint8Array(fs.readFileSync(finding('pdfjs-huge-object-number.pdf')));
  const run = await timedAsync(() => pdfLines(quiet, bytes), HANG_GUARD_MS);
  assert.ok(!run.unsettled, 'pdfLines did not end within the hang guard');
  assert.equal(run.error && run.error.code, 'PDF_UNREADABLE');
});

test(`known: ${known('pdfjs-many-q-operators').what}`, { skip: UNDER_NODE }, async () => {
  const bytes = new Uint8Array(fs.readFileSync(finding('pdfjs-many-q-operators.pdf')));
  const run = await timedAsync(() => pdfLines(quiet, bytes), HANG_GUARD_MS);
  assert.ok(!run.unsettled, 'pdfLines did not end within the hang guard');
});

// Mended: readVisura reads long lines in linear time (readvisura-long-lines in findings/README.md).
test('fixed: readVisura on a number then 3,000 tabs, and on "nato a " 36,000 times without a date', () => {
  for (const sample of ['readvisura-blank-runs.json', 'readvisura-birth-long-line.json']) {
    const lines = expand(JSON.parse(fs.readFileSync(finding(sample), 'utf8')).lines);
    const run = timed(() => readVisura(lines));
    assert.equal(run.error, undefined, sample);
    assert.ok(run.ms < HANG_GUARD_MS, `${sample}: readVisura took ${Math.round(run.ms)} ms`);
  }
});

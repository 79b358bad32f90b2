// Reading visure the simulated agency draws, from mutated PDFs (pdfLines reads or rejects with its
// coded record, within its time limit) and from mutated lines (readVisura never throws and keeps
// its shape).
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import * as pdfjs from 'pdfjs-dist/legacy/build/pdf.mjs';
import { pdfLines, readVisura } from '../../../web/core/owners.js';
import { threadReader } from './lib/pdf-reader.mjs';
import { PDF_LIMIT_MS, PDF_MARGIN_MS } from './lib/harness-visura.mjs';

const require = createRequire(import.meta.url);
const { fuzzRun } = require('./lib/short.js');
const { timedAsync, timed } = require('./lib/checks.js');
const { makeVisura, sampleRecords } = require('../../../tools/agency/visure.js');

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

// The two files on which pdf.js ran for seconds to a minute (findings/README.md). pdf.js parses in
// a worker thread here, as in the page, so the limit ends them on time with its record and the
// thread is terminated; a file pdf.js manages within the limit may read.
const BOUND_MS = PDF_LIMIT_MS + PDF_MARGIN_MS;
const STOPPED = `PDF cannot be read: reading it took longer than ${PDF_LIMIT_MS / 1000} s`;
const RUNAWAY = [
  // 57 s of pdf.js rebuilding the cross-reference table of a 48-byte file, then "Invalid PDF structure".
  { sample: 'pdfjs-huge-object-number.pdf', reads: null },
  // 9 s of pdf.js on a page that saves its graphics state 32,000 times, then its one line.
  { sample: 'pdfjs-many-q-operators.pdf', reads: ['Visura attuale per immobile'] },
];

test('pdfLines ends each runaway PDF of pdf.js by its time limit, with its record, and stops the thread', async (t) => {
  const reader = threadReader();
  t.after(() => reader.close());
  const good = (await makeVisura('current', sampleRecords.milano)).slice();
  const lines = await pdfLines(reader, good);
  assert.ok(lines.some((l) => l.startsWith('Visura attuale')), 'a sample visura reads');
  for (const c of RUNAWAY) {
    await t.test(c.sample, async () => {
      const bytes = new Uint8Array(fs.readFileSync(finding(c.sample)));
      const run = await timedAsync(() => pdfLines(reader, bytes, { timeLimit: PDF_LIMIT_MS }), BOUND_MS);
      assert.ok(!run.unsettled, `pdfLines did not end within ${BOUND_MS} ms`);
      if (run.error === undefined) {
        assert.ok(c.reads, 'pdf.js should not read this file at all');
        assert.deepEqual(run.value, c.reads);
      } else {
        assert.ok(run.error instanceof Error);
        assert.equal(run.error.code, 'PDF_UNREADABLE');
        assert.equal(run.error.message, STOPPED);
        assert.equal(reader.threads(), 0, 'the thread of the stopped reading is ended');
      }
      assert.deepEqual(reader.failures(), []);
      // The next reading has a thread of its own and reads as before.
      assert.deepEqual(await pdfLines(reader, good), lines);
    });
  }
});

test('pdf.js in a thread reads as pdf.js on this thread, and keeps one thread for readings that end well', async (t) => {
  const reader = threadReader();
  t.after(() => reader.close());
  for (const kind of ['current', 'historyFull', 'subject']) {
    const bytes = new Uint8Array(await makeVisura(kind, sampleRecords.padova));
    assert.deepEqual(await pdfLines(reader, bytes), await pdfLines(quiet, bytes), kind);
    assert.equal(reader.threads(), 1, `${kind}: the thread is kept for the next reading`);
  }
  // A file that is no PDF fails with its code, and its thread stays good for the next one.
  await assert.rejects(pdfLines(reader, new TextEncoder().encode('<html>non un pdf</html>')), { code: 'PDF_UNREADABLE' });
  assert.equal(reader.threads(), 1);
  await reader.close();
  assert.equal(reader.threads(), 0);
});

// Mended: the birth is read once per block as long as its text stays the same, and a block keeps
// at most a few thousand characters of its other lines.
test('fixed: readVisura on an owner block of 100 rights between lines of 48,000 characters', () => {
  const sample = JSON.parse(fs.readFileSync(finding('readvisura-many-rights.json'), 'utf8'));
  const [other] = expand([sample.other]);
  const lines = [sample.first];
  for (let i = 0; i < sample.times; i += 1) lines.push(other, sample.right);
  const run = timed(() => readVisura(lines));
  assert.equal(run.error, undefined);
  assert.equal(run.value.owners.length, 1);
  assert.ok(run.ms < HANG_GUARD_MS, `readVisura took ${Math.round(run.ms)} ms`);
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

'use strict';
// How the fuzz tests run under node:test. By default the short run of `make test`: a fixed seed and
// a fixed number of iterations, the same every time, with the inputs of known, unmended faults left
// out. With ZOLVIRA_FUZZ_SECONDS set, the long run for a person: that many seconds, a random seed
// (or ZOLVIRA_FUZZ_SEED), known faults met and named.
const path = require('node:path');
const crypto = require('node:crypto');
const { supervise } = require('./supervise.js');
const { signature } = require('./checks.js');
const { knownFor } = require('./known.js');

const SHORT_SEED = 20261204;

function mode() {
  const seconds = Number(process.env.ZOLVIRA_FUZZ_SECONDS) || 0;
  const given = process.env.ZOLVIRA_FUZZ_SEED;
  const seed = given || (seconds > 0 ? String(crypto.randomInt(1, 2 ** 31)) : String(SHORT_SEED));
  return { long: seconds > 0, seconds, seed };
}

/** Words for a finding, with what replays it. */
function tell(f, harnessName) {
  const name = { 'harness-parsers': 'parsers', 'harness-operations': 'operations', 'harness-visura': 'visura' }[f.harness] || harnessName;
  return `${f.kind} in ${f.fn} at seed ${f.seed}, iteration ${f.iteration}: ${String(f.message).split('\n')[0].slice(0, 300)}` +
    (f.mutations ? ` [mutations: ${f.mutations}]` : '') +
    `\n  replay: node tests/js/fuzz/lib/run.js --seed ${f.seed} --only ${name} --replay ${f.iteration}`;
}

/**
 * Runs one harness as the test asks, and sorts what it found.
 * @param {import('node:test').TestContext} t
 * @param {string} file the harness under lib/
 * @param {{iterations: number, options?: object}} short
 */
async function fuzzRun(t, file, short) {
  const m = mode();
  const run = await supervise({
    harness: path.join(__dirname, file),
    seed: m.seed,
    iterations: m.long ? Infinity : short.iterations,
    seconds: m.long ? m.seconds : 0,
    hangMs: m.long ? 10000 : 8000,
    options: { slowMs: m.long ? 1000 : 2000, operationMs: 5000, pdfMs: 5000, skipKnown: !m.long, ...(short.options || {}) },
  });
  const skipped = run.findings.filter((f) => f.kind === 'skipped');
  // Readings that pdfLines's time limit ended, with its record: what the limit is for, no fault.
  const stopped = run.findings.filter((f) => f.kind === 'stopped');
  const met = run.findings.filter((f) => f.kind !== 'skipped' && f.kind !== 'stopped');
  const distinct = new Map();
  for (const f of met) if (!distinct.has(signature(f))) distinct.set(signature(f), f);
  const known = [...distinct.values()].filter((f) => knownFor(f));
  const fresh = [...distinct.values()].filter((f) => !knownFor(f));
  t.diagnostic(`seed ${m.seed}, ${run.iterations} iterations${m.long ? ` in ${m.seconds} s` : ''}, ` +
    `${skipped.length} input(s) of known faults left out, ${stopped.length} reading(s) ended by the time limit, ` +
    `${known.length} known and ${fresh.length} new distinct finding(s)`);
  for (const f of known) t.diagnostic(`known (${knownFor(f).id}): ${tell(f, file)}`);
  return { ...run, mode: m, fresh, known, skipped, stopped, tell: (f) => tell(f, file) };
}

module.exports = { fuzzRun, mode, SHORT_SEED };

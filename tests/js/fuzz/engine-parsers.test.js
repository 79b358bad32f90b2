'use strict';
// The engine's readers on mutated pages: the saved fixtures and the pages the simulated agency
// serves, spliced, duplicated, unclosed, nested, filled with references and blanks. Short run in
// `make test`; ZOLVIRA_FUZZ_SECONDS=300 for a long one (see lib/short.js).
const test = require('node:test');
const assert = require('node:assert/strict');
const { fuzzRun } = require('./lib/short.js');

test('the engine’s readers end, throw nothing but coded EngineErrors and give their record shapes', async (t) => {
  const run = await fuzzRun(t, 'harness-parsers.js', { iterations: 250 });
  if (!run.mode.long) assert.equal(run.iterations, 250);
  assert.deepEqual(run.fresh.map(run.tell), []);
});

'use strict';
// The engine's operations over a transport that answers mutated pages of the simulated agency,
// fails as the browser's does, and is cancelled now and then: every failure an EngineError with a
// code of the engine's table, every answer plain JSON of the operation's shape.
const test = require('node:test');
const assert = require('node:assert/strict');
const { fuzzRun } = require('./lib/short.js');

test('every operation ends with its answer’s shape or an EngineError of the code table', async (t) => {
  const run = await fuzzRun(t, 'harness-operations.js', { iterations: 2500 });
  if (!run.mode.long) assert.equal(run.iterations, 2500);
  assert.deepEqual(run.fresh.map(run.tell), []);
});

'use strict';
// The fuzzing loop inside a worker thread. It tells the supervisor which iteration it is in through
// shared memory, so that a reader stuck in a loop (which never gives the event loop back) is still
// seen from outside and the worker can be stopped.
const { workerData, parentPort } = require('node:worker_threads');
const { pathToFileURL } = require('node:url');
const { streamFor } = require('./random.js');

// Slots of the shared heartbeat.
const ITERATION = 0;
const BUSY = 1;
const DONE = 2;

async function main() {
  const { harness, seed, from, until, deadline, options } = workerData;
  const beat = new Int32Array(workerData.beat);
  const doingBytes = new Uint8Array(workerData.doing);
  const mod = await import(pathToFileURL(harness).href);
  const h = mod.default || mod;
  const ctx = await h.setup(options || {});
  // What the iteration is calling now, for the supervisor to name when it has to stop a hang.
  ctx.doing = (what) => {
    const text = Buffer.from(String(what).slice(0, doingBytes.length - 1), 'latin1');
    doingBytes.fill(0);
    doingBytes.set(text);
  };
  parentPort.postMessage({ type: 'ready' });
  let i = from;
  for (; i < until && Date.now() < deadline; i += 1) {
    Atomics.store(beat, ITERATION, i);
    ctx.doing('');
    Atomics.store(beat, BUSY, 1);
    const findings = (await h.iteration(ctx, streamFor(seed, i), i)) || [];
    Atomics.store(beat, BUSY, 0);
    Atomics.add(beat, DONE, 1);
    for (const f of findings) parentPort.postMessage({ type: 'finding', finding: { ...f, iteration: i } });
  }
  if (h.teardown) await h.teardown(ctx);
  parentPort.postMessage({ type: 'done', next: i });
}

main().catch((err) => {
  parentPort.postMessage({ type: 'broken', message: String(err && err.stack) });
});

'use strict';
// Runs a harness in a worker thread under a watchdog. An iteration that holds the worker longer than
// `hangMs` is a hang: the worker is stopped and a new one goes on from the next iteration. A worker
// that dies (an error escaping the harness, memory) is a crash, and the run goes on the same way.
const path = require('node:path');
const { Worker } = require('node:worker_threads');

const WORKER = path.join(__dirname, 'worker.js');
const POLL_MS = 25;

/**
 * @param {{harness: string, seed: number|string, from?: number, iterations?: number, seconds?: number,
 *   hangMs?: number, options?: object, onFinding?: (f: object) => void, onProgress?: (done: number) => void}} run
 * @returns {Promise<{iterations: number, findings: object[], restarts: number}>}
 */
async function supervise(run) {
  const {
    harness, seed, from = 0, iterations = Infinity, seconds = 0, hangMs = 10000, options = {},
  } = run;
  const findings = [];
  const report = (f) => {
    const finding = { harness: path.basename(harness, path.extname(harness)), seed: String(seed), ...f };
    findings.push(finding);
    if (run.onFinding) run.onFinding(finding);
  };
  const until = Number.isFinite(iterations) ? from + iterations : Number.MAX_SAFE_INTEGER;
  const deadline = seconds > 0 ? Date.now() + seconds * 1000 : Number.MAX_SAFE_INTEGER;
  let next = from;
  let done = 0;
  let restarts = 0;

  while (next < until && Date.now() < deadline) {
    const beat = new Int32Array(new SharedArrayBuffer(12));
    const doing = new Uint8Array(new SharedArrayBuffer(256));
    const doingNow = () => {
      const end = doing.indexOf(0);
      return Buffer.from(doing.subarray(0, end === -1 ? doing.length : end)).toString('latin1') || '(worker)';
    };
    const worker = new Worker(WORKER, {
      workerData: { harness, seed, from: next, until, deadline, options, beat: beat.buffer, doing: doing.buffer },
      // A reader that builds something huge is a finding, not the end of the run.
      resourceLimits: { maxOldGenerationSizeMb: 2048 },
    });
    let ready = false;
    const outcome = await new Promise((resolve) => {
      let settled = false;
      let seen = -1;
      let since = Date.now();
      let timer = null;
      const finish = (value) => {
        if (settled) return;
        settled = true;
        clearInterval(timer);
        resolve(value);
      };
      timer = setInterval(() => {
        const i = Atomics.load(beat, 0);
        const busy = Atomics.load(beat, 1) === 1;
        if (i !== seen || !busy) {
          seen = i;
          since = Date.now();
          return;
        }
        if (Date.now() - since > hangMs) finish({ kind: 'hang', iteration: i, fn: doingNow() });
      }, POLL_MS);
      worker.on('message', (m) => {
        if (m.type === 'ready') ready = true;
        else if (m.type === 'finding') report(m.finding);
        else if (m.type === 'done') finish({ kind: 'done', next: m.next });
        else if (m.type === 'broken') finish({ kind: 'crash', iteration: Atomics.load(beat, 0), fn: doingNow(), message: m.message });
      });
      worker.on('error', (err) => finish({ kind: 'crash', iteration: Atomics.load(beat, 0), fn: doingNow(), message: String(err && err.stack) }));
      worker.on('exit', (code) => finish({ kind: 'crash', iteration: Atomics.load(beat, 0), fn: doingNow(), message: `worker exited with ${code}` }));
    });
    done += Atomics.load(beat, 2);
    if (run.onProgress) run.onProgress(done);
    if (outcome.kind === 'done') {
      await worker.terminate();
      next = outcome.next;
      break;
    }
    await worker.terminate();
    // A harness that cannot even start is broken, not a finding.
    if (!ready) throw new Error(`${path.basename(harness)} did not start: ${outcome.message || outcome.kind}`);
    restarts += 1;
    report({
      kind: outcome.kind,
      fn: outcome.fn,
      message: outcome.kind === 'hang' ? `no answer within ${hangMs} ms` : outcome.message,
      iteration: outcome.iteration,
    });
    // The iteration that hung or crashed counts as run.
    done += 1;
    next = outcome.iteration + 1;
  }
  return { iterations: done, findings, restarts };
}

module.exports = { supervise };

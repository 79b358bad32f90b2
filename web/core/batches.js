// A run of many codes inside the core: each code is a job through the same gate as a single
// search, the run is kept whole in a data file of its own after every code, and its combined
// result is the subject result shown, kept in the history as one entry.

import { createRun, newBatch, batchOf, unfinished, batchResult, batchKey, pauseOf, PAUSE_DEFAULT, BATCH_VERSION } from './code-run.js';
import { compareResults } from './changes.js';

export const BATCH_FILE = 'codes.json';
export const PAUSE_NAME = 'batchPause';
/** How often a run waiting for the user's own job looks again whether the portal is free. */
export const BUSY_LOOK = 500;
/** The least time between two drawings of the combined result while a run goes on. */
export const REDRAW_EVERY = 1000;

/** "Elenco di 10 codici". @param {{codes: object[]}} batch */
export const batchTitle = (batch) => (batch.codes.length === 1 ? 'Elenco di 1 codice' : `Elenco di ${batch.codes.length} codici`);

/**
 * @param {object} parts what the core shares: its state, `tell`, the gate's `job`, `invoke` and
 *   `explain`, `setBusy`, `portalBusy`, `rememberSearch`, the values kept (`kept`, `keep`), the
 *   clock, `sleep` and `warn`
 */
export function createBatches({
  state, tell, job, invoke, explain, setBusy, portalBusy, rememberSearch, kept, keep, now, sleep, warn,
}) {
  let run = null;
  let stopListening = null;
  state.batch = null;

  const pause = () => pauseOf(kept(PAUSE_NAME, PAUSE_DEFAULT));

  function setPause(ms) {
    const value = pauseOf(ms);
    keep(PAUSE_NAME, value);
    run?.setPause(value);
    return value;
  }

  const store = {
    write: (batch) => invoke('data_write', { name: BATCH_FILE, content: JSON.stringify(batch) }),
  };

  async function search(code, registries) {
    // A search or a visura the user asked for in a pause between codes goes first: the shell runs
    // one job at a time, and the run's busy mark must not be lifted from under the user's.
    while (portalBusy()) await sleep(BUSY_LOOK);
    setBusy(true, 'batch');
    try {
      return await job('risultanze', 'risultanzeSearch', { code, registries });
    } finally {
      setBusy(false);
    }
  }

  // The same list run before, as the history held it when this run began: a run's own pauses
  // replace that entry, so it is taken once, and a run taken up after a restart has none.
  let earlier = null;

  function earlierRun(batch) {
    const key = batchKey(batch);
    const entry = (state.history?.searches ?? []).find((e) => e?.key === key && e.result?.mode === 'batch');
    return entry && entry.result.id !== batch.id ? entry.result : null;
  }

  // Only a finished run is compared: a run halfway would count the codes still to do as gone.
  function combined(batch) {
    const result = { ...batchResult(batch), title: batchTitle(batch) };
    if (earlier && batch.state === 'done') result.changes = compareResults(earlier, result);
    return result;
  }

  let shownAt = -Infinity;

  function show(batch, force = false) {
    const shown = state.results.subject;
    // A single search made during a pause stays on screen until the user goes back to the run.
    if (!force && shown && !(shown.mode === 'batch' && shown.id === batch.id)) return;
    state.failures.subject = null;
    state.results.subject = combined(batch);
    shownAt = now().getTime();
    tell('results', 'subject');
  }

  function setBatchState(offered = false) {
    state.batch = run ? { ...run.progress(), id: run.batch.id, offered } : null;
    tell('batch');
  }

  async function remember() {
    try {
      await rememberSearch(combined(run.batch));
    } catch (error) {
      warn('searches.json', error);
      tell('history-error');
    }
  }

  function adopt(batch, offered = false) {
    stopListening?.();
    earlier = earlierRun(batch);
    run = createRun({ batch, search, store, sleep, now, explain });
    stopListening = run.on((topic, detail) => {
      if (topic === 'save-error') {
        warn(BATCH_FILE, detail);
        tell('batch-error');
        return;
      }
      // The combined result is drawn whole: at full speed, drawn once every so often and at the end.
      if (topic === 'outcome' && now().getTime() - shownAt >= REDRAW_EVERY) show(run.batch);
      if (topic === 'state' && ['paused', 'stopped', 'done'].includes(detail)) {
        show(run.batch);
        remember();
      }
      setBatchState();
    });
    setBatchState(offered);
  }

  /** A run kept by an application closed in its middle: offered at launch. */
  async function loadBatch() {
    const isRecord = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);
    const isText = (value) => typeof value === 'string' && value !== '';
    const isList = (value) => Array.isArray(value) && value.every(isRecord);
    const isOutcome = (value) => isRecord(value) && ['found', 'none', 'failed'].includes(value.state)
      && (value.state !== 'found' || (isList(value.properties) && isList(value.subjects)));
    // What of a kept run is not as the run writes it, or null when it is whole. A damaged run is
    // not offered: going on with it would send codes that are not codes, or draw outcomes that are
    // not there.
    const damage = (value) => {
      if (!isRecord(value) || value.version !== BATCH_VERSION) return 'not a run';
      if (!isText(value.id) || !isText(value.at) || Number.isNaN(Date.parse(value.at))) return 'id or date';
      if (!['new', 'running', 'paused', 'stopped', 'done'].includes(value.state)) return 'state';
      if (value.reason != null && !(isRecord(value.reason) && typeof (value.reason.words ?? '') === 'string')) return 'reason';
      if (!Array.isArray(value.registries) || !value.registries.length
        || !value.registries.every((r) => r === 'F' || r === 'T')) return 'registries';
      if (!isList(value.codes) || !value.codes.length
        || !value.codes.every((c) => isText(c.code) && typeof (c.label ?? '') === 'string')) return 'codes';
      if (value.outcomes == null) return null;
      if (!isRecord(value.outcomes)) return 'outcomes';
      const codes = new Set(value.codes.map((c) => c.code));
      const outcomes = Object.entries(value.outcomes);
      if (outcomes.some(([code]) => !codes.has(code))) return 'outcomes past the list';
      return outcomes.every(([, outcome]) => isOutcome(outcome)) ? null : 'outcomes';
    };
    try {
      const text = await invoke('data_read', { name: BATCH_FILE });
      if (!text) return;
      const value = JSON.parse(text);
      // A file of another release is not damage: it is only not ours to go on with.
      if (isRecord(value) && Number.isInteger(value.version) && value.version !== BATCH_VERSION) return;
      const wrong = damage(value);
      if (wrong) {
        warn(BATCH_FILE, { code: 'FILE', message: `not a whole run: ${wrong}` });
        return;
      }
      const batch = batchOf(value);
      if (!unfinished(batch)) return;
      // It stopped with the application: it is not running any more.
      if (batch.state === 'running' || batch.state === 'new') batch.state = 'paused';
      adopt(batch, true);
    } catch (error) {
      warn(BATCH_FILE, error);
    }
  }

  /** Starts a run of the good codes given; resolves when it pauses or ends. */
  function startBatch({ codes, registries }) {
    if (run?.progress().running) return Promise.resolve();
    adopt(newBatch({ codes, registries, pause: pause(), now: now() }));
    show(run.batch, true);
    return run.start();
  }

  function resumeBatch() {
    if (!run) return Promise.resolve();
    run.batch.pause = pause();
    show(run.batch, true);
    const going = run.resume();
    setBatchState();
    return going;
  }

  function retryBatch() {
    if (!run) return { count: 0, done: Promise.resolve() };
    show(run.batch, true);
    return run.retryFailed();
  }

  /** Lets go of a run offered at launch, or ends the one under way after its code. */
  async function stopBatch() {
    if (!run) return;
    await run.stop();
    setBatchState();
  }

  /** Forgets the run: its file is left stopped, its result stays in the history. */
  async function forgetBatch() {
    if (!run) return;
    if (run.progress().running) return;
    await run.stop();
    await run.saved();
    stopListening?.();
    run = null;
    setBatchState();
  }

  /** Shows the run's combined result again (after a single search in its pause). */
  function showBatch() {
    if (run) show(run.batch, true);
  }

  return {
    loadBatch, startBatch, resumeBatch, retryBatch, stopBatch, forgetBatch, showBatch,
    pauseBatch: () => { run?.pause(); setBatchState(); },
    batchPause: pause,
    setBatchPause: setPause,
    saved: () => run?.saved() ?? Promise.resolve(),
  };
}

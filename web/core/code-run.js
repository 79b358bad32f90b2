// A run of many codes: one search by subject after another through the same gate as a single
// search, with a pause between them, kept whole after every step so that a closed or crashed
// application goes on where it stopped. The search, the clock and the store are handed in.

import { ERROR_TEXT, GENERIC_TEXT } from './core.js';

/** Pause between two codes: the agency limits the searches of each user, and a list sent at full
 *  speed looks like an attack on the service. */
export const PAUSE_DEFAULT = 10_000;
export const PAUSE_MIN = 0;
export const PAUSE_MAX = 120_000;
/** Failures in a row after which the run pauses: the service is likely failing them all. */
export const FAILURES_IN_A_ROW = 3;
export const BATCH_VERSION = 1;
export const RETRY_LABEL = 'Riprova i non riusciti';

// A refusal of the service itself: every next code would meet it too, so the run pauses on it.
// SESSION reaches here only when the shell could not sign in again by itself.
const REFUSALS = new Set(['SESSION', 'PORTAL_MESSAGE', 'TERMS_DECLINED', 'OFFLINE']);

/**
 * @typedef {Object} Outcome
 * @property {'found'|'none'|'failed'} state
 * @property {number} units
 * @property {string|null} words  for a failure, what to tell the user
 * @property {{code: string, message: string}|null} error
 * @property {string} at
 * @property {object[]} [subjects]    found: the subjects of the answer
 * @property {object[]} [properties]  found: the properties of the answer
 *
 * @typedef {Object} Batch  what is kept on disk, whole, after every step
 * @property {number} version
 * @property {string} id
 * @property {string} at          when the run was made
 * @property {string|null} endedAt
 * @property {string[]} registries
 * @property {number} pause       milliseconds between two codes
 * @property {'new'|'running'|'paused'|'stopped'|'done'} state
 * @property {{code: string, message: string, words: string}|null} reason  why the service paused it
 * @property {{code: string, label: string}[]} codes
 * @property {Record<string, Outcome>} outcomes  by code
 */

/** A setting of the pause as milliseconds within the bounds; anything unreadable is the default. */
export function pauseOf(value) {
  const ms = Number(value);
  if (value === null || value === undefined || value === '' || !Number.isFinite(ms)) return PAUSE_DEFAULT;
  return Math.min(PAUSE_MAX, Math.max(PAUSE_MIN, Math.round(ms)));
}

/**
 * A new batch for the good codes of a list.
 * @param {{codes: {code: string, label?: string}[], registries?: string[], pause?: number, now?: Date}} options
 * @returns {Batch}
 */
export function newBatch({ codes, registries = ['F', 'T'], pause, now = new Date() }) {
  const at = new Date(now).toISOString();
  return {
    version: BATCH_VERSION,
    id: `batch-${at}`,
    at,
    endedAt: null,
    registries: [...registries],
    pause: pauseOf(pause),
    state: 'new',
    reason: null,
    codes: codes.map(({ code, label }) => ({ code, label: label ?? '' })),
    outcomes: {},
  };
}

/** A batch read back from its file, or null when it is not one. @param {any} value */
export function batchOf(value) {
  if (!value || typeof value !== 'object' || value.version !== BATCH_VERSION || !Array.isArray(value.codes)) return null;
  return { ...value, outcomes: value.outcomes && typeof value.outcomes === 'object' ? value.outcomes : {} };
}

/** Whether a batch kept on disk is worth offering to go on with at launch. @param {Batch|null} batch */
export function unfinished(batch) {
  return !!batch && ['new', 'running', 'paused'].includes(batch.state)
    && batch.codes.some((c) => !batch.outcomes[c.code]);
}

function plainExplain(error) {
  if (error?.code === 'PORTAL_MESSAGE' && error.message) return `Il sito dell’Agenzia risponde: «${error.message}»`;
  return (error?.code && Object.hasOwn(ERROR_TEXT, error.code) && ERROR_TEXT[error.code]) || GENERIC_TEXT;
}

const record = (error) => ({ code: String(error?.code ?? 'ENGINE'), message: String(error?.message ?? '') });

/**
 * A run over a batch.
 * @param {object} deps
 * @param {Batch} deps.batch   a new batch, or one read back from its file
 * @param {(code: string, registries: string[]) => Promise<{subjects?: object[], properties?: object[]}>} deps.search
 *   one search by subject through the core's gate; fails with the error record
 * @param {{write: (batch: Batch) => Promise<void>}} deps.store  keeps the batch whole
 * @param {(ms: number) => Promise<void>} deps.sleep
 * @param {() => Date} deps.now
 * @param {(error: object) => string} [deps.explain]  the core's words for a failure
 */
export function createRun({ batch, search, store, sleep, now, explain = plainExplain }) {
  const listeners = new Set();
  const durations = [];
  let running = false;
  let pauseAsked = false;
  let stopAsked = false;
  let waitBefore = false;
  let inARow = 0;
  let current = null;
  let wake = null;
  let saving = Promise.resolve();

  const tell = (topic, detail) => { for (const listener of [...listeners]) listener(topic, detail); };
  const iso = () => now().toISOString();
  const ms = () => now().getTime();

  function save() {
    const copy = structuredClone(batch);
    // Writes go one after another, so an older state never lands over a newer one.
    saving = saving.then(() => store.write(copy)).catch((error) => tell('save-error', error));
    return saving;
  }

  function setState(state, reason = null) {
    batch.state = state;
    batch.reason = reason;
    if (state === 'done' || state === 'stopped') batch.endedAt = iso();
    tell('state', state);
  }

  // A wait between codes that a pause or a stop ends at once; true when it was waited whole.
  function wait(length) {
    return new Promise((resolve) => {
      wake = () => resolve(false);
      sleep(length).then(() => resolve(true), () => resolve(true));
    }).finally(() => { wake = null; });
  }

  const nextCode = () => batch.codes.find((c) => !batch.outcomes[c.code]) ?? null;

  let loop = null;

  // One loop at a time; asking again while it runs gives the same end.
  function drive() {
    loop ??= steps().finally(() => { loop = null; });
    return loop;
  }

  async function steps() {
    running = true;
    pauseAsked = false;
    setState('running');
    await save();
    try {
      for (;;) {
        if (stopAsked) { setState('stopped'); break; }
        if (pauseAsked) { setState('paused'); break; }
        const next = nextCode();
        if (!next) { setState('done'); break; }
        if (waitBefore && batch.pause > 0) {
          // Cut short by a pause, it is waited again whole on resuming.
          if (await wait(batch.pause)) waitBefore = false;
          continue;
        }
        current = next;
        tell('progress', progress());
        const started = ms();
        let outcome;
        try {
          const answer = await search(next.code, [...batch.registries]);
          const properties = Array.isArray(answer?.properties) ? answer.properties : [];
          const subjects = Array.isArray(answer?.subjects) ? answer.subjects : [];
          outcome = { state: properties.length ? 'found' : 'none', units: properties.length, words: null, error: null, at: iso(), subjects, properties };
          inARow = 0;
        } catch (error) {
          waitBefore = true;
          current = null;
          if (error?.code === 'CANCELLED') { setState('paused'); break; }
          if (REFUSALS.has(error?.code)) {
            setState('paused', { ...record(error), words: explain(error) });
            break;
          }
          outcome = { state: 'failed', units: 0, words: explain(error), error: record(error), at: iso() };
          inARow += 1;
        }
        durations.push(ms() - started);
        batch.outcomes[next.code] = outcome;
        current = null;
        waitBefore = true;
        tell('outcome', { code: next.code, outcome });
        if (inARow >= FAILURES_IN_A_ROW) {
          inARow = 0;
          setState('paused', { ...outcome.error, words: outcome.words });
          break;
        }
        save();
      }
    } finally {
      running = false;
      current = null;
      stopAsked = false;
      pauseAsked = false;
      await save();
      tell('progress', progress());
    }
  }

  /** Done, total, the code under way and an estimate of the time left (null until one code was timed). */
  function progress() {
    const total = batch.codes.length;
    const done = batch.codes.filter((c) => batch.outcomes[c.code]).length;
    const failed = batch.codes.filter((c) => batch.outcomes[c.code]?.state === 'failed').length;
    const average = durations.length ? durations.reduce((a, b) => a + b, 0) / durations.length : null;
    const left = total - done;
    return {
      state: batch.state,
      running,
      done,
      total,
      failed,
      current: current ? { ...current } : null,
      left: average === null ? null : Math.round(left * average + Math.max(0, left - (current ? 1 : 0)) * batch.pause),
      reason: batch.reason,
    };
  }

  return {
    get batch() { return batch; },
    progress,
    /** Starts the run, or goes on with a batch read back from its file; resolves when it ends. */
    start: () => (unfinished(batch) ? drive() : Promise.resolve()),
    /** After the code under way, no other starts until `resume`. */
    pause() {
      if (!running) return;
      pauseAsked = true;
      wake?.();
      tell('progress', progress());
    },
    /** Goes on after a pause; a pause asked but not reached yet is taken back. */
    resume() {
      pauseAsked = false;
      return unfinished(batch) ? drive() : Promise.resolve();
    },
    /** Ends the run after the code under way; what was found stays. */
    async stop() {
      if (running) {
        stopAsked = true;
        wake?.();
        return;
      }
      if (batch.state === 'done' || batch.state === 'stopped') return;
      setState('stopped');
      await save();
    },
    /** Asks again every code that failed; resolves when the run ends. Gives how many are asked. */
    retryFailed() {
      const failed = batch.codes.filter((c) => batch.outcomes[c.code]?.state === 'failed');
      for (const c of failed) delete batch.outcomes[c.code];
      if (!failed.length) return { count: 0, done: Promise.resolve() };
      return { count: failed.length, done: drive() };
    },
    setPause(value) {
      batch.pause = pauseOf(value);
      return save();
    },
    /** Every write asked so far has landed (or failed and been told). */
    saved: () => saving,
    on(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}

/** "3 unità trovate", "Nessun immobile intestato", the failure's words, or "In attesa". */
export function outcomeText(outcome) {
  if (!outcome) return 'In attesa';
  if (outcome.state === 'found') return outcome.units === 1 ? '1 unità trovata' : `${outcome.units} unità trovate`;
  if (outcome.state === 'none') return 'Nessun immobile intestato';
  return outcome.words ?? GENERIC_TEXT;
}

/**
 * One result of the whole run, for the same tables as a single result: every property with the
 * subject that holds it (`subjectName`, `subjectCode`, `searchedCode`), the subjects with ids made
 * unique across the codes, and the outcome of each code in the list's order.
 * @param {Batch} batch
 */
export function batchResult(batch) {
  const subjects = [];
  const properties = [];
  const outcomes = [];
  for (const { code, label } of batch.codes) {
    const outcome = batch.outcomes[code] ?? null;
    outcomes.push({
      code, label,
      // The portal names the subject even when it holds nothing.
      name: String(outcome?.subjects?.[0]?.name ?? ''),
      state: outcome?.state ?? 'waiting',
      units: outcome?.units ?? 0,
      words: outcome?.words ?? null,
      text: outcomeText(outcome),
    });
    if (outcome?.state !== 'found') continue;
    // The portal numbers subjects within one search, so two searches can give the same id.
    const id = (subjectId) => `${code}|${subjectId ?? ''}`;
    const names = new Map();
    for (const s of outcome.subjects ?? []) {
      subjects.push({ ...s, id: id(s.id), searchedCode: code });
      names.set(s.id, s);
    }
    for (const p of outcome.properties ?? []) {
      const s = names.get(p.subjectId);
      properties.push({
        ...p,
        subjectId: id(p.subjectId),
        subjectName: s?.name || label || '',
        subjectCode: s?.code || code,
        searchedCode: code,
      });
    }
  }
  return {
    mode: 'batch',
    key: batchKey(batch),
    id: batch.id,
    registries: [...batch.registries],
    codes: batch.codes.map((c) => ({ ...c })),
    subjects,
    properties,
    outcomes,
    at: batch.endedAt ?? batch.at,
  };
}

/** What the history keeps a run under: the same codes in the same registries are the same run. */
export function batchKey(batch) {
  const codes = (batch?.codes ?? []).map((c) => String(c.code)).sort().join(',');
  const registries = [...(batch?.registries ?? [])].map(String).sort().join(',');
  return ['batch', codes, registries].join('|');
}

/** The subject column of a row of the combined table: "ROSSI MARIO (RSSMRA80A01H501U)". */
export function subjectColumn(p) {
  const name = String(p?.subjectName ?? '').trim();
  const code = String(p?.subjectCode ?? '').trim();
  if (!code) return name;
  return name ? `${name} (${code})` : code;
}

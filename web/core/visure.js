// The visure: asking one (with its security code, its collection while the portal prepares it
// and its filing), the queue that asks them one after the other, "Proprietari di tutti", and
// forgetting them.

import { propertyKey } from './listing.js';
import { sameKind } from './owners.js';
import { addVisura, withoutVisura, latestVisura } from './history.js';
import {
  CoreError, KIND_NAME, COLLECT_TIMES, COLLECT_WAIT, QUEUE_LOOK, jobKey, propertyLabel, requestMoment,
} from './core.js';

/**
 * @param {object} parts what the core shares: its state, `tell`, the gate's `job`, `invoke` and
 *   `explain`, `setJob`, `removeJob`, `anyLoading`, `saveList`, whether a unit is `shown`, when
 *   the lists are `settled`, `askCaptcha`, `readPdf`, the clock, `sleep` and `warn`
 */
export function createVisure({
  state, tell, job, invoke, explain, setJob, removeJob, anyLoading, saveList, shown, settled, askCaptcha, readPdf, now, sleep, warn,
}) {
  async function keepVisura(p, kind, answer, pdf) {
    const id = String(answer.requestId);
    await invoke('visura_store', { id, base64: answer.pdfBase64 });
    const visura = {
      id,
      key: propertyKey(p),
      kind,
      at: requestMoment(answer.requestedAt, now()),
      label: propertyLabel(p),
      property: {
        registry: p.registry,
        municipality: p.municipality,
        provinceCode: p.provinceCode,
        section: p.section ?? '',
        sheet: p.sheet,
        parcel: p.parcel,
        sub: p.sub ?? '',
      },
      owners: Array.isArray(pdf?.owners) ? pdf.owners : [],
      deeds: Array.isArray(pdf?.deeds) ? pdf.deeds : [],
      incomplete: Boolean(pdf?.incomplete),
    };
    state.history.visure = addVisura(state.history.visure, visura);
    await saveList('visure');
    return visura;
  }

  async function requestVisura(p, kind, fresh = false) {
    // The screens hand { fresh } as the third argument.
    if (fresh && typeof fresh === 'object') fresh = Boolean(fresh.fresh);
    const key = jobKey(p, kind);
    setJob(key, { state: 'loading' });
    try {
      const pk = propertyKey(p);
      const skip = state.history.visure.filter((r) => r.key === pk && r.kind !== kind).map((r) => r.id);
      // The portal's list does not tell current from history visure, and nearly all are
      // current: a history visura is always asked anew. Maps have rows of their own.
      const reuse = !fresh && (kind === 'current' || kind === 'map');
      for (;;) {
        const payload = { property: p, kind, reuse, skip: [...skip] };
        let answer = await job('sister', 'sisterVisura', payload);
        while (answer?.status === 'captcha') {
          const typed = await askCaptcha(answer.image, Boolean(answer.wrong), propertyLabel(p), 'sister');
          if (typed === null || typed === undefined) {
            removeJob(key);
            return 'cancelled';
          }
          answer = await job('sister', 'sisterVisura', { ...payload, captcha: typed });
        }
        for (let times = 0; answer?.status === 'pending' && times < COLLECT_TIMES; times += 1) {
          await sleep(COLLECT_WAIT);
          answer = await job('sister', 'sisterCollect', { property: p, kind, before: answer.before });
        }
        if (answer?.status === 'pending') throw new CoreError('VISURA_TIMEOUT');
        if (answer?.status !== 'ok') throw new CoreError('ENGINE', 'unexpected visura answer');
        const pdf = await readPdf(answer.pdfBase64);
        if (answer.reused && !sameKind(pdf?.kind ?? '', kind)) {
          const id = String(answer.requestId);
          // An engine that hands the same request again despite `skip` would loop for ever.
          if (skip.includes(id)) throw new CoreError('ENGINE', 'request reused twice');
          skip.push(id);
          if (Object.hasOwn(KIND_NAME, pdf.kind)) await keepVisura(p, pdf.kind, answer, pdf);
          continue;
        }
        const visura = await keepVisura(p, kind, answer, pdf);
        removeJob(key);
        return visura;
      }
    } catch (error) {
      if (error?.code === 'CANCELLED') {
        removeJob(key);
        return 'cancelled';
      }
      setJob(key, { state: 'error', error: explain(error) });
      return null;
    }
  }

  let chain = Promise.resolve();
  let inChain = 0;

  function queueVisura(p, kind) {
    const key = jobKey(p, kind);
    const existing = state.jobs[key];
    if (existing?.state === 'loading') return Promise.resolve(null);
    const queued = existing?.state === 'queued';
    // A request earlier in the chain that has not started yet runs before this one too.
    if (state.busy || anyLoading() || queued || inChain > 0) setJob(key, { state: 'queued' });
    else if (existing?.state === 'error') removeJob(key);
    inChain += 1;
    const turn = chain.then(async () => {
      while (state.busy && state.searching) await sleep(QUEUE_LOOK);
      await settled();
      const now = state.jobs[key];
      if (now && now.state !== 'queued') return 'cancelled';
      // A new search replaced the results: the request is no longer wanted. The map of a
      // parcel is asked from the map, so it stays wanted.
      if (kind !== 'map' && !shown(p)) {
        if (now) removeJob(key);
        return 'cancelled';
      }
      return requestVisura(p, kind);
    });
    chain = turn.then(
      () => undefined,
      (error) => warn('queued visura', error),
    ).finally(() => { inChain -= 1; });
    return turn;
  }

  async function ownersAll(properties) {
    const todo = (properties ?? []).filter((p) => !latestVisura(state.history.visure, propertyKey(p), 'current'));
    const total = todo.length;
    if (!total) return { done: 0, failed: 0, total: 0 };
    state.queue = { stop: false, done: 0, total };
    const jobs = { ...state.jobs };
    for (const p of todo) {
      const key = jobKey(p, 'current');
      if (jobs[key]?.state !== 'loading') jobs[key] = { state: 'queued' };
    }
    state.jobs = jobs;
    tell('jobs');
    let done = 0;
    let failed = 0;
    for (const p of todo) {
      if (state.queue.stop) break;
      state.queue = { ...state.queue, done };
      tell('busy');
      const outcome = await queueVisura(p, 'current');
      if (outcome === 'cancelled') break;
      done += 1;
      if (outcome === null) failed += 1;
    }
    const left = { ...state.jobs };
    for (const p of todo) {
      const key = jobKey(p, 'current');
      if (left[key]?.state === 'queued') delete left[key];
    }
    state.jobs = left;
    state.queue = null;
    tell('jobs');
    tell('busy');
    return { done, failed, total };
  }

  function stopOwners() {
    if (!state.queue) return;
    state.queue = { ...state.queue, stop: true };
    tell('busy');
  }

  async function removeVisura(visura) {
    try {
      await invoke('visura_remove', { id: visura.id });
    } catch (error) {
      // The record goes all the same: a PDF already gone is no reason to keep it.
      warn('visura_remove', error?.code ?? error);
    }
    state.history.visure = withoutVisura(state.history.visure, visura.id);
    await saveList('visure');
  }

  async function clearVisure() {
    for (const visura of state.history.visure) {
      try {
        await invoke('visura_remove', { id: visura.id });
      } catch (error) {
        warn('visura_remove', error?.code ?? error);
      }
    }
    state.history.visure = [];
    await saveList('visure');
  }

  return { requestVisura, queueVisura, ownersAll, stopOwners, removeVisura, clearVisure };
}

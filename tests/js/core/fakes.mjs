// Fakes at the core's boundaries: the shell's bridge, the device storage and the clock.

import { createCore } from '../../../web/core/core.js';

/** Lets every pending promise and immediate run. */
export async function settle(rounds = 20) {
  for (let i = 0; i < rounds; i += 1) await new Promise((resolve) => setImmediate(resolve));
}

/** A record like the shell's: plain object with code and message. */
export const failure = (code, message = '') => ({ code, message });

/** Answers taken one per call, the last one repeating. */
export const inTurn = (...steps) => ({ inTurn: steps });

/**
 * A shell that answers `engine_run` from a script: `engine[kind]` is an answer, a function of
 * (payload, service) giving an answer or throwing a record, or `inTurn(...)` of those.
 */
export function fakeShell({ engine = {}, files = {}, session = 'login', credentials } = {}) {
  const handlers = new Map();
  const sent = [];
  const data = new Map(Object.entries(files));
  const stored = new Map();
  const calls = {};
  const shell = {
    sent,
    data,
    stored,
    session,
    credentials: credentials ?? { username: null, rejected: false },
    failWrites: false,
    failRemoves: false,
    jobs: () => sent.filter((s) => s.command === 'engine_run' && s.args.kind !== 'account').map((s) => s.args),
    kinds: () => shell.jobs().map((j) => j.kind),
    emit(event, payload) {
      for (const handler of handlers.get(event) ?? []) handler({ payload });
    },
    listen(event, handler) {
      if (!handlers.has(event)) handlers.set(event, []);
      handlers.get(event).push(handler);
      return () => {};
    },
    async invoke(command, args) {
      sent.push({ command, args });
      await null;
      switch (command) {
        case 'session_state': return shell.session;
        case 'credentials_status': return { ...shell.credentials };
        case 'data_read': return data.has(args.name) ? data.get(args.name) : null;
        case 'data_write':
          if (shell.failWrites) throw failure('FILE', 'disk full');
          data.set(args.name, args.content);
          return null;
        case 'visura_store':
          stored.set(args.id, args.base64);
          return null;
        case 'visura_remove':
          if (shell.failRemoves) throw failure('FILE', 'gone');
          stored.delete(args.id);
          return null;
        case 'engine_run': {
          const script = engine[args.kind];
          if (script === undefined) {
            if (args.kind === 'account') return { code: null };
            throw failure('UNKNOWN_JOB', args.kind);
          }
          const n = (calls[args.kind] = (calls[args.kind] ?? 0) + 1) - 1;
          const step = script?.inTurn ? script.inTurn[Math.min(n, script.inTurn.length - 1)] : script;
          return typeof step === 'function' ? step(args.payload, args.service) : structuredClone(step);
        }
        default: return null;
      }
    },
  };
  return shell;
}

export function fakeKv(initial = {}) {
  const values = new Map(Object.entries(initial).map(([k, v]) => [k, JSON.stringify(v)]));
  return {
    values,
    get: (name, fallback) => (values.has(name) ? JSON.parse(values.get(name)) ?? fallback : fallback),
    set: (name, value) => values.set(name, JSON.stringify(value)),
    read: (name) => (values.has(name) ? JSON.parse(values.get(name)) : undefined),
  };
}

/** A clock that moves only when the core sleeps (or when a test moves it). */
export function fakeClock(start = '2026-12-04T10:00:00Z') {
  const clock = {
    t: Date.parse(start),
    slept: [],
    now: () => new Date(clock.t),
    async sleep(ms) {
      clock.slept.push(ms);
      clock.t += ms;
      await new Promise((resolve) => setImmediate(resolve));
    },
    advance(ms) {
      clock.t += ms;
    },
  };
  return clock;
}

export const READING = { title: 'Visura attuale per immobile', kind: 'current', owners: [], deeds: [], incomplete: false };

/** A core over the fakes; `asked` records every question put to the user. */
export function makeCore({
  engine, files, session, credentials, kv = fakeKv(), clock = fakeClock(), readings = {},
  captcha = async () => 'abcd', terms = async () => true, bundled = async () => null,
} = {}) {
  const shell = fakeShell({ engine, files, session, credentials });
  const asked = { captcha: [], terms: [] };
  const topics = [];
  const warnings = [];
  const core = createCore({
    shell,
    kv,
    readPdf: async (base64) => structuredClone(readings[base64] ?? READING),
    askCaptcha: async (...args) => {
      asked.captcha.push(args);
      return captcha(...args);
    },
    askTerms: async (record) => {
      asked.terms.push(record.service);
      return terms(record);
    },
    bundledOffices: bundled,
    sleep: clock.sleep,
    now: clock.now,
    warn: (...what) => warnings.push(what),
  });
  core.on((topic, detail) => topics.push(detail === undefined ? topic
    : `${topic}:${typeof detail === 'object' ? detail.province : detail}`));
  return { core, shell, kv, clock, asked, topics, warnings };
}

/** A core already started and signed in as `user`, with both conditions accepted. */
export async function readyCore({ user = 'VLNGRG72M15G224E', engine = {}, kv, ...rest } = {}) {
  const kept = kv ?? fakeKv({
    terms: { [user]: { sister: { version: '2017-06-28', at: 'x' }, risultanze: { version: '2026-12-16', at: 'x' } } },
  });
  const made = makeCore({ session: 'ready', kv: kept, engine: { account: { code: user }, ...engine }, ...rest });
  await made.core.start();
  await settle();
  return made;
}

export const MILANO_7 = {
  registry: 'F', provinceCode: 'MI', provinceName: 'MILANO', municipality: 'MILANO', section: '', sheet: '261',
  parcel: '92', sub: '7', category: 'A/2', income: '1.022,58', address: 'MILANO(MI) VIA DEI GELSI n. 12',
};

export const unit = (sub, extra = {}) => ({ ...MILANO_7, sub, ...extra });

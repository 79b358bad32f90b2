// The interface core: everything the application does with the portal and with what it keeps,
// without touching a page. Screens read `state`, listen with `on`, and call the members;
// only the core changes the state. `createCore` holds what every part shares (the state, the
// listeners, the values kept on this device, the jobs and `busy`) and builds the core from one
// part per concern, each in its own module. The parts import this module's helpers and texts
// back; they use them only when called, so the two-way import is safe.

import { propertyKey } from './listing.js';
import { addLine, requestLine } from './log.js';
import { createGate } from './gate.js';
import { createSession } from './session.js';
import { createKeeping } from './keeping.js';
import { createLists } from './lists.js';
import { createSearches } from './searches.js';
import { createVisure } from './visure.js';
import { createTable } from './table.js';
import { createBatches } from './batches.js';

/** The portal's words for an account closed until midnight. */
export const BLOCK = /bloccat/i;
export const PENDING_TIME = 10 * 60 * 1000;
export const OFFICES_TIME = 30 * 24 * 60 * 60 * 1000;
export const MUNICIPALITIES_TIME = 90 * 24 * 60 * 60 * 1000;
export const COLLECT_TIMES = 40;
export const COLLECT_WAIT = 3000;
export const QUEUE_LOOK = 250;

export const KIND_NAME = Object.freeze({
  current: 'attuale',
  historySummary: 'storica sintetica',
  historyFull: 'storica analitica',
  history: 'storica',
  map: 'mappa',
});

export const ERROR_TEXT = Object.freeze({
  INVALID_CODE: 'Inserisci un codice fiscale di 16 caratteri o una partita IVA di 11 cifre.',
  WRONG_CODE: 'Questo codice non torna: controlla di averlo scritto bene.',
  SESSION: 'L’accesso è scaduto. Accedi di nuovo e ripeti la ricerca.',
  SESSION_LOCKED: 'Il tuo accesso all’Agenzia è già aperto in un’altra sessione (un browser o un altro programma). Chiudi l’altra sessione e riprova.',
  LIST_TOO_LONG: 'L’elenco del sito dell’Agenzia ha troppe pagine per leggerlo tutto. Restringi la ricerca e riprova.',
  OFFLINE: 'Non sembri collegato a Internet. Controlla la connessione e riprova.',
  TIMEOUT: 'Il sito dell’Agenzia non ha risposto in tempo. Riprova tra poco.',
  VISURA_TIMEOUT: 'Il sito dell’Agenzia non ha ancora preparato la visura. Riprova tra qualche minuto.',
  OFFICE_NOT_FOUND: 'Per questa provincia le visure non sono disponibili online.',
  MUNICIPALITY_NOT_FOUND: 'Non trovo questo comune tra quelli dell’ufficio provinciale.',
  PROPERTY_NOT_FOUND: 'Il sito dell’Agenzia non trova questo immobile con questi identificativi.',
  REQUEST_REJECTED: 'Il sito dell’Agenzia non ha accettato la richiesta di visura. Riprova tra poco.',
  TERMS_DECLINED: 'Per usare questo servizio dell’Agenzia devi prima accettarne le condizioni.',
  WINDOW: 'L’app non è riuscita a collegarsi al sito dell’Agenzia. Riprova tra poco.',
  LIST_FORMAT: 'Posso leggere elenchi in CSV, TXT o XLSX.',
  LIST_UNREADABLE: 'Non riesco a leggere questo file: controlla che sia un elenco in CSV, TXT o XLSX.',
  LIST_NO_CODES: 'In questo elenco non trovo codici fiscali o partite IVA.',
});

export const BLOCK_TEXT =
  'L’Agenzia ha sospeso le tue visure fino a mezzanotte per troppe ricerche. Mappa e rendite funzionano lo stesso.';
export const GENERIC_TEXT = 'Qualcosa non ha funzionato sul sito dell’Agenzia. Riprova tra poco.';

export const EXPORT_HEADER = Object.freeze([
  'Catasto', 'Provincia', 'Comune', 'Sezione', 'Foglio', 'Particella', 'Sub', 'Indirizzo', 'Zona',
  'Categoria', 'Qualità', 'Classe', 'Consistenza', 'Superficie', 'Rendita', 'Reddito dominicale',
  'Reddito agrario', 'Titolarità', 'Intestato come', 'Visura', 'Intestatari', 'Provenienza',
]);

/** A failure of the core: the same `code` and `message` as the shell's error record. */
export class CoreError extends Error {
  /** @param {string} code @param {string} [message] */
  constructor(code, message = '') {
    super(message);
    this.name = 'CoreError';
    this.code = code;
  }
}

/** @param {object} p @param {string} kind */
export function jobKey(p, kind) {
  return `${propertyKey(p)}|${kind}`;
}

/** The property in one line: "MILANO (MI) fg. 261 part. 92 sub. 7". @param {object} p */
export function propertyLabel(p) {
  let label = `${p.municipality ?? ''} (${p.provinceCode ?? ''})`;
  if (p.section) label += ` sez. ${p.section}`;
  label += ` fg. ${p.sheet ?? ''} part. ${p.parcel ?? ''}`;
  if (p.sub) label += ` sub. ${p.sub}`;
  return label;
}

const MOMENT = /^(\d{2})\/(\d{2})\/(\d{4})\s+(\d{2}):(\d{2}):(\d{2})/;

/**
 * When the portal released a visura ("04/12/2026 23:33:44", local time) as ISO 8601 in UTC;
 * a text that does not read so gives `now`.
 * @param {string} text @param {Date|number} [now]
 */
export function requestMoment(text, now = new Date()) {
  const m = MOMENT.exec(String(text ?? '').trim());
  if (m) {
    const [day, month, year, hours, minutes, seconds] = m.slice(1).map(Number);
    const date = new Date(year, month - 1, day, hours, minutes, seconds);
    // A date that rolled over (31/02) is not the moment the portal meant.
    if (date.getDate() === day && date.getMonth() === month - 1 && hours < 24 && minutes < 60 && seconds < 60) {
      return date.toISOString();
    }
  }
  return new Date(now).toISOString();
}

/** What a result asked, to repeat it or to put it back into a form. @param {object} result */
export function criteriaOf(result) {
  if (!result) return null;
  if (result.mode === 'property') return { mode: 'property', query: result.query };
  return { mode: 'subject', code: result.code, registries: result.registries };
}

/** Sheet, parcel and sub numbers are the same without their leading zeros. */
export function sameNumber(a, b) {
  const bare = (v) => String(v ?? '').trim().replace(/^0+(?=.)/, '');
  return bare(a) === bare(b);
}

/**
 * @typedef {object} Shell
 * @property {(command: string, args?: object) => Promise<any>} invoke
 * @property {(event: string, handler: (event: {payload: any}) => void) => any} listen
 */

/**
 * Creates the interface core.
 * @param {object} options
 * @param {Shell} options.shell
 * @param {{get: (name: string, fallback: any) => any, set: (name: string, value: any) => void}} options.kv
 * @param {(pdfBase64: string) => Promise<object>} options.readPdf
 * @param {(image: string, wrong: boolean, label: string, service: string) => Promise<string|null>} [options.askCaptcha]
 * @param {(terms: object) => Promise<boolean>} [options.askTerms]
 * @param {() => Promise<object[]|null>} [options.bundledOffices]
 * @param {(ms: number) => Promise<void>} [options.sleep]
 * @param {() => Date} [options.now]
 * @param {(...what: any[]) => void} [options.warn] where failures that change nothing are told
 */
export function createCore({
  shell,
  kv,
  readPdf,
  askCaptcha = async () => null,
  askTerms = async () => false,
  bundledOffices = async () => null,
  sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
  now = () => new Date(),
  warn = (...what) => console.warn(...what),
}) {
  const state = {
    session: 'checking',
    expired: false,
    account: null,
    credentials: { username: null, rejected: false },
    results: { subject: null, property: null },
    failures: { subject: null, property: null },
    jobs: {},
    queue: null,
    busy: false,
    searching: null,
    history: { searches: [], visure: [] },
    offices: null,
    municipalities: {},
  };

  const listeners = [];
  const tell = (topic, detail) => {
    for (const listener of [...listeners]) listener(topic, detail);
  };
  // ---- values kept on this device; memory holds them when the storage does not

  const memory = new Map();
  const kept = (name, fallback) => {
    if (!memory.has(name)) memory.set(name, kv.get(name, fallback));
    return memory.get(name) ?? fallback;
  };
  const keep = (name, value) => {
    memory.set(name, value);
    kv.set(name, value);
  };

  const record = (text) => {
    const log = kept('log', []);
    keep('log', addLine(Array.isArray(log) ? log : [], text, now()));
  };

  // ---- what the jobs and the searches share

  const anyLoading = () => Object.values(state.jobs).some((j) => j.state === 'loading');
  const portalBusy = () => state.busy || Object.values(state.jobs).some((j) => j.state !== 'error');

  function setBusy(on, kind = null) {
    state.busy = on;
    state.searching = on ? kind : null;
    tell('busy');
  }

  function setJob(key, value) {
    state.jobs = { ...state.jobs, [key]: value };
    tell('jobs');
  }

  function removeJob(key) {
    if (!(key in state.jobs)) return;
    const { [key]: gone, ...others } = state.jobs;
    state.jobs = others;
    tell('jobs');
  }

  // ---- the parts

  const gate = createGate({ state, tell, kept, keep, record, shell, askTerms, now, warn });
  const { invoke, job, explain } = gate;
  const session = createSession({
    state, tell, record, invoke, shell, identify: gate.identify, forgetAccount: gate.forgetAccount, now, sleep, warn,
  });
  const keeping = createKeeping({ state, tell, invoke, keep, warn });
  const lists = createLists({
    state, tell, job, invoke, termsAccepted: gate.termsAccepted, signedOut: session.signedOut,
    reachable: session.reachable, portalBusy, setBusy, askCaptcha, bundledOffices, now, sleep, warn,
  });
  const searches = createSearches({
    state, tell, job, setBusy, portalBusy, setJob, removeJob, signedOut: session.signedOut, lists,
    rememberSearch: keeping.rememberSearch, now, warn,
  });
  const visure = createVisure({
    state, tell, job, invoke, explain, setJob, removeJob, anyLoading, saveList: keeping.saveList,
    shown: searches.shown, settled: lists.settled, askCaptcha, readPdf, now, sleep, warn,
  });
  const exportTable = createTable({ state });
  const batches = createBatches({
    state, tell, job, invoke, explain, setBusy, portalBusy, rememberSearch: keeping.rememberSearch, kept, keep, now, sleep, warn,
  });

  // ---- start

  let started = false;

  async function start() {
    if (started) return;
    started = true;
    await shell.listen('session', ({ payload }) => {
      session.sessionEvent(payload).catch((error) => warn('session', error));
    });
    await shell.listen('progress', ({ payload }) => {
      if (payload?.request) record(requestLine(payload.request));
      else if (payload?.province && state.busy) tell('progress', payload);
    });
    await keeping.loadHistory();
    tell('history');
    await lists.loadLists();
    tell('lists');
    await batches.loadBatch();
    try {
      session.applySession(await shell.invoke('session_state'));
    } catch (error) {
      warn('session_state', error);
    }
    await session.refreshCredentials();
  }

  const core = {
    state,
    on(listener) {
      listeners.push(listener);
      return () => {
        const at = listeners.indexOf(listener);
        if (at >= 0) listeners.splice(at, 1);
      };
    },
    start,
    invoke,
    explain,
    blockedMessage: gate.blockedMessage,
    termsAccepted: gate.termsAccepted,
    signedOut: session.signedOut,
    reachable: session.reachable,
    savedAccess: session.savedAccess,
    portalBusy,
    refreshCredentials: session.refreshCredentials,
    signIn: session.signIn,
    signOut: session.signOut,
    withAccess: session.withAccess,
    get log() {
      const log = kept('log', []);
      return Array.isArray(log) ? log : [];
    },
    clearLog: keeping.clearLog,
    removeSearch: keeping.removeSearch,
    searchSubject: searches.searchSubject,
    searchProperty: searches.searchProperty,
    searchParcel: searches.searchParcel,
    restore: searches.restore,
    reset: searches.reset,
    openSaved: searches.openSaved,
    loadOffices: lists.loadOffices,
    municipalities: lists.municipalities,
    loadDetail: searches.loadDetail,
    comuneCode: searches.comuneCode,
    requestVisura: visure.requestVisura,
    queueVisura: visure.queueVisura,
    ownersAll: visure.ownersAll,
    stopOwners: visure.stopOwners,
    removeVisura: visure.removeVisura,
    clearVisure: visure.clearVisure,
    exportTable,
    ...batches,
  };
  return core;
}

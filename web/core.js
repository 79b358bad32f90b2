// The interface core: everything the application does with the portal and with what it keeps,
// without touching a page. Screens read `state`, listen with `on`, and call the members;
// only the core changes the state.

import { propertyKey, amountOf, area, street, accents } from './listing.js';
import { findOffice, findMunicipality } from './parcels.js';
import { sameKind } from './owners.js';
import { TERMS } from './terms.js';
import { addSearch, addVisura, withoutVisura, latestVisura, searchKey } from './history.js';
import { addLine, jobLine, outcomeLine, requestLine } from './log.js';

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
  OFFLINE: 'Non sembri collegato a Internet. Controlla la connessione e riprova.',
  TIMEOUT: 'Il sito dell’Agenzia non ha risposto in tempo. Riprova tra poco.',
  VISURA_TIMEOUT: 'Il sito dell’Agenzia non ha ancora preparato la visura. Riprova tra qualche minuto.',
  OFFICE_NOT_FOUND: 'Per questa provincia le visure non sono disponibili online.',
  MUNICIPALITY_NOT_FOUND: 'Non trovo questo comune tra quelli dell’ufficio provinciale.',
  PROPERTY_NOT_FOUND: 'Il sito dell’Agenzia non trova questo immobile con questi identificativi.',
  REQUEST_REJECTED: 'Il sito dell’Agenzia non ha accettato la richiesta di visura. Riprova tra poco.',
  TERMS_DECLINED: 'Per usare questo servizio dell’Agenzia devi prima accettarne le condizioni.',
  WINDOW: 'L’app non è riuscita a collegarsi al sito dell’Agenzia. Riprova tra poco.',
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

const sameText = (a, b) => String(a ?? '').trim().toUpperCase() === String(b ?? '').trim().toUpperCase();
const worthKeeping = (list) => Array.isArray(list) && list.length > 0;
const localDay = (date) => `${date.getFullYear()}-${date.getMonth() + 1}-${date.getDate()}`;
const KINDS = ['subject', 'property'];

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
  const nowIso = () => now().toISOString();
  const nowMs = () => now().getTime();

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

  // ---- the gate

  function blockedMessage() {
    const block = kept('block', null);
    if (!block || typeof block !== 'object') return null;
    return block.day === localDay(now()) ? block.message ?? null : null;
  }

  async function invoke(command, args) {
    if (command !== 'engine_run') return shell.invoke(command, args);
    const { service, kind, payload } = args ?? {};
    if (service === 'sister') {
      const message = blockedMessage();
      if (message) throw new CoreError('PORTAL_MESSAGE', message);
    }
    await ensureTerms(service);
    record(jobLine(service, kind, payload));
    const started = nowMs();
    try {
      const answer = await shell.invoke('engine_run', args);
      record(outcomeLine(kind, nowMs() - started));
      return answer;
    } catch (error) {
      record(outcomeLine(kind, nowMs() - started, error));
      if (error?.code === 'PORTAL_MESSAGE' && BLOCK.test(error.message ?? '')) {
        keep('block', { day: localDay(now()), message: error.message });
        // The access row, the banner and the buttons that need SISTER change with it.
        tell('block');
      }
      throw error;
    }
  }

  const job = (service, kind, payload) => invoke('engine_run', { service, kind, payload });

  function explain(error) {
    const code = error?.code;
    if (code === 'SESSION') {
      shell.invoke('portal_recheck').catch((failure) => warn('portal_recheck', failure));
    }
    if (code === 'PORTAL_MESSAGE' && error.message) {
      return BLOCK.test(error.message) ? BLOCK_TEXT : `Il sito dell’Agenzia risponde: «${error.message}»`;
    }
    return (code && Object.hasOwn(ERROR_TEXT, code) && ERROR_TEXT[code]) || GENERIC_TEXT;
  }

  // ---- who is signed in

  let round = 0;
  let reading = null;
  let sessionTerms = {};

  function identify() {
    if (reading) return reading;
    const mine = round;
    reading = (async () => {
      let code = null;
      for (const service of ['risultanze', 'sister']) {
        try {
          const answer = await shell.invoke('engine_run', { service, kind: 'account', payload: {} });
          if (answer?.code) {
            code = String(answer.code);
            break;
          }
        } catch (error) {
          // Not knowing the user is no error: acceptances then last the session.
          warn('account', error?.code ?? error);
        }
      }
      if (mine === round) {
        state.account = code;
        if (code) moveOldTerms(code);
      }
      return code;
    })();
    return reading;
  }

  function forgetAccount() {
    round += 1;
    reading = null;
    state.account = null;
    sessionTerms = {};
  }

  function moveOldTerms(code) {
    const terms = kept('terms', {});
    if (!terms || typeof terms !== 'object') return;
    const old = Object.keys(TERMS).filter((service) => terms[service] && typeof terms[service] === 'object' &&
      'version' in terms[service]);
    if (!old.length) return;
    const next = {};
    for (const [name, value] of Object.entries(terms)) if (!old.includes(name)) next[name] = value;
    next[code] = { ...Object.fromEntries(old.map((service) => [service, terms[service]])), ...(terms[code] ?? {}) };
    keep('terms', next);
  }

  function termsAccepted(service) {
    const text = TERMS[service];
    if (!text) return true;
    const terms = kept('terms', {});
    const entry = state.account ? terms?.[state.account]?.[service] : sessionTerms[service];
    return entry?.version === text.version;
  }

  const questions = new Map();

  async function ensureTerms(service) {
    const text = TERMS[service];
    if (!text) return;
    await identify();
    if (termsAccepted(service)) return;
    let question = questions.get(service);
    if (!question) {
      question = (async () => askTerms(text))().finally(() => questions.delete(service));
      questions.set(service, question);
    }
    if (!(await question)) throw new CoreError('TERMS_DECLINED');
    if (termsAccepted(service)) return;
    const acceptance = { version: text.version, at: nowIso() };
    if (state.account) {
      const terms = kept('terms', {});
      const all = terms && typeof terms === 'object' ? terms : {};
      keep('terms', { ...all, [state.account]: { ...(all[state.account] ?? {}), [service]: acceptance } });
    } else {
      sessionTerms = { ...sessionTerms, [service]: acceptance };
    }
    record(`terms ${service} accepted`);
  }

  // ---- session

  let hadAccess = false;
  let pending = null;

  function applySession(next) {
    const before = state.session;
    state.session = next;
    if (next !== 'ready') forgetAccount();
    if (next === 'ready') {
      if (before !== 'ready') identify();
      hadAccess = true;
      state.expired = false;
    }
    if (next === 'login' && hadAccess) state.expired = true;
  }

  async function sessionEvent(next) {
    record(`session ${next}`);
    applySession(next);
    await refreshCredentials();
    runPending();
  }

  function runPending() {
    if (state.session !== 'ready' || !pending) return;
    const { run, at } = pending;
    pending = null;
    if (nowMs() - at >= PENDING_TIME) return;
    sleep(0)
      .then(run)
      .catch((error) => warn('pending action', error));
  }

  async function refreshCredentials() {
    try {
      const status = await shell.invoke('credentials_status');
      state.credentials = { username: status?.username ?? null, rejected: Boolean(status?.rejected) };
    } catch (error) {
      warn('credentials_status', error);
    }
    tell('session');
  }

  const signedOut = () => state.session === 'login';
  const reachable = () => state.session === 'ready' || state.session === 'login';
  const savedAccess = () => Boolean(state.credentials.username) && !state.credentials.rejected;
  const anyLoading = () => Object.values(state.jobs).some((j) => j.state === 'loading');
  const portalBusy = () => state.busy || Object.values(state.jobs).some((j) => j.state !== 'error');

  function signIn() {
    return savedAccess() ? invoke('credentials_sign_in') : invoke('portal_show');
  }

  function signOut() {
    hadAccess = false;
    pending = null;
    return invoke('sign_out');
  }

  async function withAccess(run) {
    if (state.session === 'ready') return run();
    pending = { run, at: nowMs() };
    if (state.session === 'login') await signIn();
    return null;
  }

  function setBusy(on, kind = null) {
    state.busy = on;
    state.searching = on ? kind : null;
    tell('busy');
  }

  // ---- history

  const isRecord = (item) => item !== null && typeof item === 'object' && !Array.isArray(item);
  const KEPT_ITEM = {
    searches: (item) => isRecord(item) && typeof item.key === 'string' && isRecord(item.result),
    visure: (item) => isRecord(item) && typeof item.id === 'string' && /^\d{1,20}$/.test(item.id)
      && typeof item.key === 'string' && typeof item.kind === 'string',
  };
  const wholeVisura = (item) => ({
    ...item,
    property: isRecord(item.property) ? item.property : {},
    owners: Array.isArray(item.owners) ? item.owners.filter(isRecord) : [],
    deeds: Array.isArray(item.deeds) ? item.deeds.filter((deed) => typeof deed === 'string') : [],
  });

  async function readList(name) {
    try {
      const text = await invoke('data_read', { name: `${name}.json` });
      if (!text) return [];
      const value = JSON.parse(text);
      if (!Array.isArray(value)) return [];
      // A damaged file may hold items of any shape; the screens expect records, so keep only those.
      return value.filter(KEPT_ITEM[name]).map(name === 'visure' ? wholeVisura : (item) => item);
    } catch (error) {
      warn(`${name}.json`, error);
      return [];
    }
  }

  async function loadHistory() {
    state.history = { searches: await readList('searches'), visure: await readList('visure') };
  }

  async function saveList(name) {
    await invoke('data_write', { name: `${name}.json`, content: JSON.stringify(state.history[name]) });
    tell('history');
  }

  async function rememberSearch(result) {
    // A search that found nothing is not worth repeating from the list: its words are enough.
    if (!result.properties?.length) return;
    const { saved, ...plain } = result;
    const label = result.mode === 'property' ? result.title : result.subjects?.[0]?.name || result.code;
    const entry = { key: searchKey(plain), label: label ?? '', at: result.at, result: plain };
    state.history.searches = addSearch(state.history.searches, entry);
    await saveList('searches');
  }

  async function removeSearch(entry) {
    const key = entry?.key ?? searchKey(entry?.result ?? entry);
    state.history.searches = state.history.searches.filter((item) => item.key !== key);
    await saveList('searches');
  }

  function clearLog() {
    keep('log', []);
  }

  // ---- the portal's lists

  let lists = { version: 1, offices: null, municipalities: {} };
  const refreshed = new Set();
  let refreshing = Promise.resolve();

  async function loadLists() {
    let file = null;
    try {
      const text = await invoke('data_read', { name: 'lists.json' });
      file = text ? JSON.parse(text) : null;
    } catch (error) {
      warn('lists.json', error);
    }
    if (file && file.version === 1) {
      const offices = file.offices && Array.isArray(file.offices.list) ? file.offices : null;
      const municipalities = file.municipalities && typeof file.municipalities === 'object' &&
        !Array.isArray(file.municipalities) ? file.municipalities : {};
      lists = { version: 1, offices, municipalities };
    }
    let bundled = null;
    if (!lists.offices) {
      try {
        const value = await bundledOffices();
        bundled = Array.isArray(value) ? value : null;
      } catch (error) {
        warn('bundled offices', error);
      }
    }
    state.offices = lists.offices?.list ?? bundled ?? null;
    state.municipalities = {};
    for (const [office, entry] of Object.entries(lists.municipalities)) {
      if (Array.isArray(entry?.list)) state.municipalities[office] = entry.list;
    }
  }

  function saveLists() {
    invoke('data_write', { name: 'lists.json', content: JSON.stringify(lists) })
      .catch((error) => warn('lists.json', error));
  }

  function keepOffices(list) {
    lists.offices = { at: nowIso(), list };
    state.offices = list;
    tell('lists');
    saveLists();
  }

  function keepMunicipalities(office, list) {
    lists.municipalities = { ...lists.municipalities, [office]: { at: nowIso(), list } };
    state.municipalities = { ...state.municipalities, [office]: list };
    tell('lists');
    saveLists();
  }

  function forgetMunicipalities(office) {
    if (refreshed.has(office) || !state.municipalities[office]) return;
    const { [office]: gone, ...others } = state.municipalities;
    const { [office]: goneToo, ...othersKept } = lists.municipalities;
    state.municipalities = others;
    lists.municipalities = othersKept;
    tell('lists');
    saveLists();
  }

  const listService = (open) => (open || signedOut() || !termsAccepted('sister') ? 'public' : 'sister');

  async function publicRun(kind, payload, label, mayAsk) {
    let answer = await job('public', kind, payload);
    while (answer?.status === 'captcha') {
      // A refresh in the background never asks: it is tried again another time.
      if (!mayAsk) throw new CoreError('CANCELLED');
      const typed = await askCaptcha(answer.image, Boolean(answer.wrong), label, 'public');
      if (typed === null || typed === undefined) throw new CoreError('CANCELLED');
      answer = await job('public', kind, { ...payload, captcha: typed });
    }
    return answer;
  }

  async function askOffices(open, mayAsk) {
    if (listService(open) === 'sister') return job('sister', 'sisterOffices', {});
    return publicRun('publicOffices', {}, '', mayAsk);
  }

  async function askMunicipalities(office, open, mayAsk) {
    if (listService(open) === 'sister') return job('sister', 'sisterMunicipalities', { office });
    const answer = await publicRun('publicMunicipalities', { office }, provinceLabel(office), mayAsk);
    return answer?.municipalities;
  }

  function provinceLabel(office) {
    const name = state.offices?.find((o) => o.value === office)?.name;
    return name ? `Provincia di ${name}` : '';
  }

  function inBackground(key, work) {
    sleep(0).then(() => {
      if (refreshed.has(key) || portalBusy() || !reachable()) return;
      refreshed.add(key);
      refreshing = refreshing.then(work).catch((error) => warn('refresh', key, error?.code ?? error));
    });
  }

  const older = (at, time) => !at || !(nowMs() - Date.parse(at) <= time);

  async function loadOffices(open = false) {
    if (state.offices) {
      if (!lists.offices || older(lists.offices.at, OFFICES_TIME)) {
        inBackground('offices', async () => {
          const list = await askOffices(open, false);
          if (worthKeeping(list)) keepOffices(list);
        });
      }
      return state.offices;
    }
    if (portalBusy()) return null;
    if (!(state.session === 'ready' || (open && state.session === 'login'))) return null;
    setBusy(true);
    try {
      await refreshing;
      const list = await askOffices(open, true);
      if (!worthKeeping(list)) return null;
      keepOffices(list);
      refreshed.add('offices');
      return state.offices;
    } finally {
      setBusy(false);
    }
  }

  async function municipalities(office, open = false) {
    setBusy(true);
    try {
      if (!state.municipalities[office]) {
        await refreshing;
        const answer = await askMunicipalities(office, open, true);
        if (!worthKeeping(answer)) return Array.isArray(answer) ? answer : [];
        refreshed.add(office);
        keepMunicipalities(office, answer);
      } else if (older(lists.municipalities[office]?.at, MUNICIPALITIES_TIME)) {
        inBackground(office, async () => {
          const list = await askMunicipalities(office, open, false);
          if (worthKeeping(list)) keepMunicipalities(office, list);
        });
      }
      return state.municipalities[office];
    } finally {
      setBusy(false);
    }
  }

  // ---- searches

  function setResult(kind, result) {
    if (result) {
      const names = new Map((result.subjects ?? []).map((s) => [s.id, s.name]));
      for (const p of result.properties ?? []) p.subjectName = names.get(p.subjectId) ?? '';
    }
    state.results[kind] = result;
    tell('results', kind);
    dropStaleJobs();
  }

  function shownKeys() {
    const keys = new Set();
    for (const kind of KINDS) for (const p of state.results[kind]?.properties ?? []) keys.add(propertyKey(p));
    return keys;
  }

  const shown = (p) => shownKeys().has(propertyKey(p));

  function dropStaleJobs() {
    const keys = shownKeys();
    const stale = ([key, value]) => value.state === 'error' && !keys.has(key.slice(0, key.lastIndexOf('|')));
    const entries = Object.entries(state.jobs);
    if (!entries.some(stale)) return;
    state.jobs = Object.fromEntries(entries.filter((entry) => !stale(entry)));
    tell('jobs');
  }

  async function search(kind, criteria, run) {
    setBusy(true, kind);
    try {
      await refreshing;
      const result = await run();
      state.failures[kind] = null;
      setResult(kind, result);
      try {
        await rememberSearch(result);
      } catch (error) {
        warn('searches.json', error);
        tell('history-error');
      }
      return state.results[kind];
    } catch (error) {
      if (error?.code !== 'CANCELLED') {
        const previous = state.results[kind] ?? state.failures[kind]?.previous ?? null;
        state.failures[kind] = { criteria, error, previous };
        setResult(kind, null);
      }
      throw error;
    } finally {
      setBusy(false);
    }
  }

  function searchSubject(code, registries) {
    // The screens hand one object, { code, registries }.
    if (code && typeof code === 'object') ({ code, registries } = code);
    const criteria = { mode: 'subject', code, registries };
    return search('subject', criteria, async () => {
      const answer = await job('risultanze', 'risultanzeSearch', { code, registries });
      return {
        mode: 'subject',
        code,
        registries,
        subjects: answer?.subjects ?? [],
        properties: answer?.properties ?? [],
        at: nowIso(),
      };
    });
  }

  function titleOf(query) {
    const name = String(query.municipality ?? '').split('#')[1] ?? '';
    const office = state.offices?.find((o) => o.value === query.office);
    const code = office ? office.code : String(query.office ?? '').slice(-2);
    let title = `${name} (${code})`;
    if (query.section) title += ` sez. ${query.section}`;
    title += ` fg. ${query.sheet ?? ''} part. ${query.parcel ?? ''}`;
    if (query.sub) title += ` sub. ${query.sub}`;
    return title;
  }

  async function unitsOf(query, label) {
    const { open, ...payload } = query;
    if (state.session === 'ready' && !open) {
      const units = await job('sister', 'sisterUnits', payload);
      return Array.isArray(units) ? units : [];
    }
    const answer = await publicRun('publicUnits', payload, label, true);
    return Array.isArray(answer?.units) ? answer.units : [];
  }

  async function propertyResult(query) {
    const title = titleOf(query);
    let units;
    try {
      units = await unitsOf(query, title);
    } catch (error) {
      // The municipality was merged or renamed since its office's list was kept.
      if (error?.code === 'MUNICIPALITY_NOT_FOUND') forgetMunicipalities(query.office);
      throw error;
    }
    const properties = units.filter((u) => !u.suppressed);
    return {
      mode: 'property',
      registries: [query.registry],
      query,
      title,
      subjects: [],
      properties,
      suppressed: units.length - properties.length,
      at: nowIso(),
    };
  }

  function searchProperty(query) {
    return search('property', { mode: 'property', query }, () => propertyResult(query));
  }

  async function searchParcel({ province, comune, section, sheet, parcel } = {}) {
    if (portalBusy()) return null;
    const offices = await loadOffices(true);
    if (!offices?.length) return null;
    const office = findOffice(offices, province);
    let list = office ? await municipalities(office.value, true) : [];
    let found = office ? findMunicipality(list, comune) : null;
    if (!found && office && list.length && !refreshed.has(office.value)) {
      // A municipality born of a merger after the list was kept.
      forgetMunicipalities(office.value);
      list = await municipalities(office.value, true);
      found = findMunicipality(list, comune);
    }
    if (!found) {
      if (signedOut()) return { needsAccess: !office || list.length > 0 };
      return { incomplete: { office: office?.value ?? '', section: '', sheet, parcel } };
    }
    const query = {
      office: office.value,
      municipality: found.value,
      registry: 'F',
      section: found.hasSections ? String(section ?? '') : '',
      sheet: String(sheet ?? ''),
      parcel: String(parcel ?? ''),
      sub: '',
      open: true,
    };
    const result = await search('property', { mode: 'property', query }, async () => {
      const built = await propertyResult(query);
      // A parcel with nothing built on it is only in the register of land.
      if (built.properties.length || built.suppressed) return built;
      return propertyResult({ ...query, registry: 'T' });
    });
    return { result };
  }

  function restore(kind) {
    // Without a failure there is nothing to go back from: what is shown stays.
    if (!state.failures[kind]) return;
    const previous = state.failures[kind].previous ?? null;
    state.failures[kind] = null;
    setResult(kind, previous);
  }

  function reset(kind) {
    state.failures[kind] = null;
    setResult(kind, null);
  }

  function openSaved(entry) {
    const kind = entry.result.mode;
    state.failures[kind] = null;
    setResult(kind, { ...entry.result, saved: true });
    return kind;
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

  async function loadDetail(p) {
    const key = jobKey(p, 'detail');
    setJob(key, { state: 'loading' });
    try {
      const result = state.results.property;
      if (!result?.query) throw new CoreError('PROPERTY_NOT_FOUND');
      const query = { ...result.query, registry: p.registry, sub: p.sub ?? '' };
      const units = (await unitsOf(query, propertyLabel(p))).filter((u) => sameNumber(u.sub, p.sub));
      const unit = units.find((u) => !u.suppressed) ?? units[0];
      if (!unit) throw new CoreError('PROPERTY_NOT_FOUND');
      Object.assign(p, unit, { sub: p.sub, partial: false });
      let outcome = 'ok';
      if (unit.suppressed) {
        result.properties = result.properties.filter((x) => x !== p);
        result.suppressed = (result.suppressed ?? 0) + 1;
        outcome = 'suppressed';
      }
      try {
        await rememberSearch(result);
      } catch (error) {
        warn('searches.json', error);
        tell('history-error');
      }
      return outcome;
    } finally {
      removeJob(key);
      tell('results', 'property');
    }
  }

  async function comuneCode(p, result) {
    if (result?.mode === 'property' && result.query) {
      return String(result.query.municipality ?? '').split('#')[0] || null;
    }
    if (state.session !== 'ready') return null;
    const offices = await loadOffices(true);
    const office = offices?.find((o) => sameText(o.code, p.provinceCode));
    if (!office) return null;
    const list = await municipalities(office.value, true);
    return list?.find((m) => sameText(m.name, p.municipality))?.code ?? null;
  }

  // ---- visure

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
      await refreshing;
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

  function exportTable(properties, dateOnly) {
    const rows = [];
    const owners = [];
    // The history is newest first: the first current visura of a key is its latest.
    const latest = new Map();
    for (const v of state.history.visure) if (v.kind === 'current' && !latest.has(v.key)) latest.set(v.key, v);
    for (const p of properties ?? []) {
      const visura = latest.get(propertyKey(p)) ?? null;
      // An amount still to look up is left empty, never written as zero.
      const money = (field) => (p.partial || !p[field] ? '' : amountOf(p[field]));
      const readers = visura?.owners ?? [];
      // The day of the visura stays a cell of its own, a date in the workbook.
      const status = visura ? dateOnly(visura.at) : 'non richiesta';
      let ownersText = readers
        .map((o) => [o.name, o.code ? `(${o.code})` : '', accents(o.right ?? '')].filter(Boolean).join(' '))
        .join(' | ');
      if (visura && (visura.incomplete || !readers.length)) {
        ownersText = [ownersText, '(intestatari letti in parte: vedi il PDF)'].filter(Boolean).join(' ');
      }
      const deedsText = (visura?.deeds ?? []).map((d) => accents(d ?? '')).join(' | ');
      const row = [
        p.registry === 'F' ? 'Fabbricati' : 'Terreni',
        p.provinceCode, p.municipality, p.section, p.sheet, p.parcel, p.sub,
        street(p), p.zone, p.category, p.quality, p.class, p.size, area(p.area ?? ''),
        money('income'), money('landIncome'), money('farmIncome'),
        accents(p.ownership ?? ''), p.subjectName, status, ownersText, deedsText,
      ];
      rows.push(row.map((v) => v ?? ''));
      for (const o of readers) {
        owners.push([
          p.provinceCode, p.municipality, p.section, p.sheet, p.parcel, p.sub,
          o.name, o.code, accents(o.right ?? ''), o.birth, dateOnly(visura.at),
        ].map((v) => v ?? ''));
      }
    }
    return { header: [...EXPORT_HEADER], rows, owners };
  }

  // ---- start

  let started = false;

  async function start() {
    if (started) return;
    started = true;
    await shell.listen('session', ({ payload }) => {
      sessionEvent(payload).catch((error) => warn('session', error));
    });
    await shell.listen('progress', ({ payload }) => {
      if (payload?.request) record(requestLine(payload.request));
      else if (payload?.province && state.busy) tell('progress', payload);
    });
    await loadHistory();
    tell('history');
    await loadLists();
    tell('lists');
    try {
      applySession(await shell.invoke('session_state'));
    } catch (error) {
      warn('session_state', error);
    }
    await refreshCredentials();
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
    blockedMessage,
    termsAccepted,
    signedOut,
    reachable,
    savedAccess,
    portalBusy,
    refreshCredentials,
    signIn,
    signOut,
    withAccess,
    get log() {
      const log = kept('log', []);
      return Array.isArray(log) ? log : [];
    },
    clearLog,
    removeSearch,
    searchSubject,
    searchProperty,
    searchParcel,
    restore,
    reset,
    openSaved,
    loadOffices,
    municipalities,
    loadDetail,
    comuneCode,
    requestVisura,
    queueVisura,
    ownersAll,
    stopOwners,
    removeVisura,
    clearVisure,
    exportTable,
  };
  return core;
}

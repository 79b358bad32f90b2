// View models: the core's records and state turned into the words, amounts and dates that the
// screens draw. Pure and recomputed at every drawing; the lists are small.

import { accents, amountTotal, area, euro, formatAmount, propertyKey, street } from '../core/listing.js';
import { describeCategory } from './categories.js';
import { groupByFloor } from './floors.js';
import { latestVisura } from '../core/history.js';
import { describeDeed } from '../core/deeds.js';
import { ERROR_TEXT, KIND_NAME, jobKey, propertyLabel } from '../core/core.js';

/** The state of the access in words. */
export const SESSION_TEXT = Object.freeze({
  checking: 'Verifico l’accesso…',
  login: 'Accesso richiesto',
  ready: 'Accesso attivo',
  unreachable: 'Il sito non risponde',
});

const REGISTRY = {
  F: { singular: 'fabbricato', plural: 'fabbricati' },
  T: { singular: 'terreno', plural: 'terreni' },
};

const AMOUNTS = {
  F: [{ field: 'income', name: 'Rendita' }],
  T: [{ field: 'landIncome', name: 'Reddito dominicale' }, { field: 'farmIncome', name: 'Reddito agrario' }],
};

const CLASS_NOTE = {
  F: 'Il livello dell’unità tra quelle della stessa categoria nel suo comune: di solito più alta la classe, più alta la rendita.',
  T: 'Il livello del terreno tra quelli della stessa qualità nel suo comune: di solito più alta la classe, più alto il reddito.',
};

// Words that name a part of a parcel in the archive's search, by the word written in the text.
const PLACE_WORD = {
  fg: 'foglio', foglio: 'foglio',
  part: 'particella', particella: 'particella', mappale: 'particella',
  sub: 'subalterno', subalterno: 'subalterno',
  sez: 'sezione', sezione: 'sezione',
};

const BLOCK_TEXT = 'L’Agenzia ha sospeso le tue visure fino a mezzanotte per troppe ricerche. Mappa e rendite funzionano lo stesso.';
const GENERIC_ERROR = 'Qualcosa non ha funzionato sul sito dell’Agenzia. Riprova tra poco.';

const text = (value) => (value == null ? '' : String(value));
const two = (n) => String(n).padStart(2, '0');
const plural = (n, one, many) => `${n} ${n === 1 ? one : many}`;

function localParts(iso) {
  if (iso == null || iso === '') return null;
  const date = new Date(iso);
  if (Number.isNaN(date.getTime())) return null;
  return {
    day: two(date.getDate()),
    month: two(date.getMonth() + 1),
    year: String(date.getFullYear()).padStart(4, '0'),
    hours: two(date.getHours()),
    minutes: two(date.getMinutes()),
  };
}

/**
 * A moment in local time the Italian way: "16/12/2026, 14:05"; empty for no valid moment.
 * @param {string} iso
 * @returns {string}
 */
export function dateTime(iso) {
  const p = localParts(iso);
  return p ? `${p.day}/${p.month}/${p.year}, ${p.hours}:${p.minutes}` : '';
}

/**
 * The local date of a moment: "16/12/2026"; empty for no valid moment.
 * @param {string} iso
 * @returns {string}
 */
export function dateOnly(iso) {
  const p = localParts(iso);
  return p ? `${p.day}/${p.month}/${p.year}` : '';
}

/**
 * The local date of a moment as a cell of an export: the workbook writes it as a date, the CSV
 * as "16/12/2026"; empty for no valid moment.
 * @param {string} iso
 * @returns {{ date: string }|''}
 */
export function dateCell(iso) {
  const p = localParts(iso);
  return p ? { date: `${p.year}-${p.month}-${p.day}` } : '';
}

const sentence = (value) => {
  const lower = accents(value).toLowerCase();
  return lower.charAt(0).toUpperCase() + lower.slice(1);
};

function registryCount(registry, n) {
  const words = REGISTRY[registry] ?? REGISTRY.F;
  if (n === 0) return `nessun ${words.singular}`;
  return n === 1 ? `1 ${words.singular}` : `${n} ${words.plural}`;
}

function classWords(value) {
  const plain = text(value).trim();
  if (/^u$/i.test(plain)) return 'Unica';
  return plain.replace(/^0+(?=.)/, '');
}

function jobOf(jobs, key) {
  const job = typeof jobs?.get === 'function' ? jobs.get(key) : jobs?.[key];
  if (!job) return null;
  return { state: job.state, error: job.error ?? null };
}

// A name that ends with its code in brackets: "ROSSI MARIO (CF: RSSMRA80A01H501U)".
const CODE_IN_NAME = /^(.*?)\s*\(CF:?\s+([A-Z0-9]{11,16})\*?\)\s*$/;

function ownerNameCode(owner) {
  const name = text(owner?.name);
  const code = text(owner?.code);
  if (!code && name.includes('(')) {
    const match = CODE_IN_NAME.exec(name);
    if (match) return { name: match[1], code: match[2] };
  }
  return { name, code };
}

function ownerView(owner) {
  const { name, code } = ownerNameCode(owner);
  return { name, code, right: accents(owner?.right) };
}

const kindWords = (kind) => (Object.hasOwn(KIND_NAME, text(kind)) ? KIND_NAME[kind] : text(kind));

function visuraView(record, day = dateOnly(record.at)) {
  return {
    id: record.id,
    kind: kindWords(record.kind),
    when: day,
    owners: (record.owners || []).map(ownerView),
    deeds: (record.deeds || []).map((deed) => describeDeed(deed)),
    incomplete: record.incomplete === true,
  };
}

/**
 * The view of one unit (a building unit or a piece of land).
 * @param {import('../core/listing.js').Property} p
 * @param {{ jobs?: Map<string, {state: string, error?: string}>|Object, visure?: Object[] }} context
 * @param {'subject'|'property'} [mode]
 * @returns {Object}
 */
export function unitView(p, { jobs, visure } = {}, mode = 'subject') {
  const land = p.registry === 'T';
  const sub = text(p.sub);
  const category = text(p.category);
  const areaWords = area(p.area);
  const identifiers = `Fg. ${text(p.sheet)} · part. ${text(p.parcel)}${sub ? ` · sub. ${sub}` : ''}`;
  const unnamed = sub ? `Subalterno ${sub}` : 'Unità';
  const classFact = { label: 'Classe', value: classWords(p.class), note: CLASS_NOTE[p.registry] ?? CLASS_NOTE.F };
  const facts = (land
    ? [classFact, { label: 'Superficie', value: areaWords }, { label: 'Reddito dominicale', value: euro(p.landIncome) },
      { label: 'Reddito agrario', value: euro(p.farmIncome) }]
    : [classFact, { label: 'Consistenza', value: text(p.size) }, { label: 'Rendita', value: euro(p.income) }])
    .filter((fact) => fact.value !== '');
  const key = propertyKey(p);
  const latest = latestVisura(visure || [], key, 'current');
  let reference = identifiers;
  if (mode === 'property') reference = sub && (category || land) ? `Sub. ${sub}` : '';
  return {
    key,
    registry: p.registry,
    partial: p.partial === true,
    label: propertyLabel(p),
    headline: land
      ? [text(p.quality) || 'Terreno', areaWords].filter(Boolean).join(' · ')
      : [category, text(p.size)].filter(Boolean).join(' · ') || unnamed,
    title: land ? (text(p.quality) ? sentence(p.quality) : 'Terreno') : category || unnamed,
    category,
    meaning: describeCategory(category),
    sub,
    chip: sub ? `Sub. ${sub}` : 'Unità',
    place: `${text(p.municipality)} (${text(p.provinceCode)})`,
    address: accents(street(p)),
    identifiers,
    reference,
    ids: [['Sezione', p.section], ['Foglio', p.sheet], ['Particella', p.parcel], ['Sub', p.sub]]
      .filter(([, value]) => text(value) !== '')
      .map(([label, value]) => ({ label, value: text(value) })),
    amount: p.partial === true ? '' : euro(land ? p.landIncome : p.income),
    facts,
    detail: jobOf(jobs, jobKey(p, 'detail')),
    owners: jobOf(jobs, jobKey(p, 'current')),
    map: jobOf(jobs, jobKey(p, 'map')),
    visura: latest ? visuraView(latest) : null,
  };
}

function registriesOf(result) {
  if (Array.isArray(result.registries) && result.registries.length) return result.registries;
  return [...new Set((result.properties || []).map((p) => p.registry))];
}

function summary(result) {
  const properties = result.properties || [];
  const n = properties.length;
  const suppressed = Number(result.suppressed) || 0;
  let note = '';
  if (suppressed === 1) note = ' Un’unità soppressa non è mostrata.';
  else if (suppressed > 1) note = ` ${suppressed} unità soppresse non sono mostrate.`;
  if (!n) {
    if (result.mode === 'batch') return 'Nessun immobile intestato ai codici cercati finora.';
    if (result.mode !== 'property') return 'A questo codice non risultano immobili intestati in catasto.';
    return suppressed ? `Nessuna unità attiva con questi identificativi.${note}` : 'Il sito dell’Agenzia non trova immobili con questi identificativi.';
  }
  if (result.mode === 'property') {
    const partial = properties.filter((p) => p.partial === true).length;
    const known = n - partial;
    let partialNote = '';
    if (partial) partialNote = known ? ` Rendite note per ${known} di ${n}: apri un’unità per le altre.` : ' Apri un’unità per vederne la rendita.';
    const registry = registriesOf(result)[0] ?? properties[0].registry;
    return `${registryCount(registry, n)}.${note}${partialNote}`;
  }
  const counts = registriesOf(result)
    .map((registry) => registryCount(registry, properties.filter((p) => p.registry === registry).length));
  const provinces = new Set(properties.map((p) => text(p.provinceCode))).size;
  return `${counts.join(', ')} in ${provinces} ${provinces === 1 ? 'provincia' : 'province'}.${note}`;
}

function totals(result) {
  const properties = result.properties || [];
  const order = [...new Set([...registriesOf(result), 'F', 'T'])];
  const lines = [];
  for (const registry of order) {
    const rows = properties.filter((p) => p.registry === registry);
    if (rows.length < 2) continue;
    for (const { field, name } of AMOUNTS[registry] ?? []) {
      const { sum, known, unknown } = amountTotal(rows, field);
      if (!known || !(sum > 0)) continue;
      lines.push({
        label: unknown ? `${name}, somma parziale (${known} di ${rows.length})` : `${name}, totale`,
        value: `€ ${formatAmount(sum)}`,
      });
    }
  }
  return lines;
}

function stats(result, floors) {
  const properties = result.properties || [];
  const n = properties.length;
  const list = [];
  if (result.mode === 'property') {
    list.push({ value: String(n), label: 'unità' });
    if (floors.length) list.push({ value: String(floors.length), label: floors.length === 1 ? 'piano' : 'piani' });
  } else {
    list.push({ value: String(n), label: n === 1 ? 'immobile' : 'immobili' });
    const places = new Set(properties.map((p) => `${text(p.municipality)}|${text(p.provinceCode)}`)).size;
    list.push({ value: String(places), label: places === 1 ? 'comune' : 'comuni' });
  }
  const buildings = properties.filter((p) => p.registry === 'F');
  const rows = buildings.length ? buildings : properties;
  const { field, name } = buildings.length ? AMOUNTS.F[0] : AMOUNTS.T[0];
  const { sum, known, unknown } = amountTotal(rows, field);
  if (known && sum > 0) {
    let label = buildings.length ? 'rendita totale' : 'reddito dominicale';
    if (unknown) label = `${name} nota per ${known} di ${rows.length}`;
    list.push({ value: `€ ${formatAmount(sum)}`, label });
  }
  return list;
}

function subtitle(result) {
  if (result.mode === 'property') return 'Unità di questa particella';
  if (result.mode === 'batch') {
    const n = new Set((result.properties || []).map((p) => p.searchedCode)).size;
    return n === 1 ? 'Immobili di 1 intestatario' : `Immobili di ${n} intestatari`;
  }
  const first = (result.subjects || [])[0];
  if (!first) return '';
  const about = first.kind === 'company'
    ? text(first.seat)
    : [text(first.birthPlace), text(first.birthDate)].filter(Boolean).join(', ');
  return [about, text(first.code || result.code)].filter(Boolean).join(' · ');
}

/**
 * The view of a result of a search, or null when there is none.
 * @param {Object|null} result
 * @param {{ jobs?: Map<string, Object>|Object, visure?: Object[] }} context
 * @returns {Object|null}
 */
export function resultView(result, { jobs, visure } = {}) {
  if (!result) return null;
  const properties = result.properties || [];
  const context = { jobs, visure };
  const buildings = properties.filter((p) => p.registry === 'F');
  const floors = result.mode === 'property' && buildings.length > 1
    ? groupByFloor(buildings).map((group) => ({
      name: group.name,
      units: group.units.map((p) => unitView(p, context, result.mode)),
    }))
    : [];
  return {
    mode: result.mode,
    title: text(result.title) || text(result.subjects?.[0]?.name) || text(result.code),
    subtitle: subtitle(result),
    summary: summary(result),
    totals: totals(result),
    stats: stats(result, floors),
    saved: result.saved ? `Risultati salvati il ${dateTime(result.at)}` : '',
    floors,
    units: properties.map((p) => unitView(p, context, result.mode)),
  };
}

function searchView(entry, index) {
  const result = entry?.result || {};
  const mode = result.mode ?? (text(entry?.key).startsWith('property') ? 'property' : 'subject');
  const n = (result.properties || []).length;
  const count = mode === 'property' ? `${n} unità` : plural(n, 'immobile', 'immobili');
  return {
    index,
    mode,
    title: text(entry?.label) || text(result.title) || text(result.code),
    detail: [mode === 'property' ? 'Immobile' : 'Persona o società', count, dateOnly(entry?.at ?? result.at)]
      .filter(Boolean).join(' · '),
  };
}

function archiveVisura(record, day = dateOnly(record.at)) {
  const view = visuraView(record, day);
  view.label = text(record.label);
  view.name = fileSafe(readableName(record, day));
  return view;
}

/**
 * The view of the archive: the searches kept and the visure downloaded.
 * @param {{ searches?: Object[], visure?: Object[] }} history
 * @returns {{ searches: Object[], visure: Object[] }}
 */
export function archiveView({ searches, visure } = {}) {
  return {
    searches: (searches || []).map(searchView),
    visure: (visure || []).map((record) => archiveVisura(record)),
  };
}

/**
 * The readable name under which a visura is opened, saved, printed and shown; never holds "/".
 * @param {{ kind?: string, label?: string, at?: string }} record
 * @returns {string}
 */
export function visuraName(record) {
  return fileSafe(readableName(record, dateOnly(record?.at)));
}

/**
 * The readable name of a visura as a title: the same words, the date written 16/12/2026.
 * @param {Object} record
 * @returns {string}
 */
export function visuraTitle(record) {
  return readableName(record, dateOnly(record?.at));
}

const fileSafe = (name) => (name.includes('/') ? name.replace(/\//g, '-') : name);

function readableName(record, day) {
  const kind = record?.kind === 'map' ? 'della mappa' : kindWords(record?.kind);
  const label = text(record?.label);
  let name = 'Visura';
  if (kind) name += ` ${kind}`;
  if (label) name += ` ${label}`;
  if (day) name += ` del ${day}`;
  return name;
}

// Folding for the archive's search: "Città", "CITTA'" and "citta" are one word. A restored
// accent is dropped again at once, so "a'" folds straight to "a".
function fold(value) {
  let plain = text(value);
  if (plain.includes("'")) plain = accents(plain);
  const bare = /[^\u0000-\u007f]/.test(plain) ? plain.normalize('NFD').replace(/[\u0300-\u036f]/g, '') : plain;
  return bare.toLowerCase();
}
const escape = (value) => value.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

// The words of a place as the search reads them: "foglio 7" finds sheet 7, not parcel 7.
function placeText(municipality, provinceCode, section, sheet, parcel, sub) {
  let words = `${text(municipality)} ${text(provinceCode)}`;
  if (section) words += ` sezione ${section}`;
  words += ` foglio ${text(sheet)} particella ${text(parcel)}`;
  if (sub) words += ` subalterno ${sub}`;
  return words;
}

const bothDates = (day) => (day ? ` ${day} ${day.replace(/\//g, '-')}` : '');

function searchText(entry, view) {
  const result = entry?.result || {};
  let words = `${view.title} ${view.detail} ${text(entry?.label)} ${text(result.title)} ${text(result.code)}`;
  words += bothDates(dateOnly(entry?.at ?? result.at));
  for (const s of result.subjects || []) words += ` ${text(s?.name)} ${text(s?.code)}`;
  for (const p of result.properties || []) {
    words += ` ${placeText(p?.municipality, p?.provinceCode, text(p?.section), p?.sheet, p?.parcel, text(p?.sub))}`;
  }
  return fold(words);
}

// A visura record is never changed once kept (a new download makes a new record), so its
// folded text is worked out once; the search then costs a few string tests per keystroke.
// Searches are not remembered this way: filling in a unit's data changes their result.
const visuraTexts = new WeakMap();

function visuraText(record) {
  let folded = visuraTexts.get(record);
  if (folded === undefined) {
    folded = visuraWords(record, dateOnly(record.at));
    visuraTexts.set(record, folded);
  }
  return folded;
}

function visuraWords(record, day) {
  let words = `${text(record.label)} ${readableName(record, day)} ${kindWords(record.kind)}${bothDates(day)}`;
  for (const owner of record.owners || []) {
    const { name, code } = ownerNameCode(owner);
    words += ` ${name} ${code}`;
  }
  // registry|province|municipality|section|sheet|parcel|sub
  const key = text(record.key).split('|');
  if (key[4]) words += ` ${placeText(key[2], key[1], key[3], key[4], key[5], key[6])}`;
  return fold(words);
}

// One test per word typed; a place word and the word after it make one test together.
function queryTests(words) {
  const tests = [];
  for (let i = 0; i < words.length; i++) {
    const word = words[i];
    const full = PLACE_WORD[word.replace(/\.$/, '')];
    const next = words[i + 1];
    if (full && next && /^[\p{L}\p{N}]+$/u.test(next)) {
      const pair = new RegExp(`(?<![\\p{L}\\p{N}])${full} ${escape(next)}`, 'u');
      const typed = `${word} ${next}`;
      tests.push((haystack) => pair.test(haystack) || haystack.includes(typed));
      i += 1;
    } else if (/^\d+$/.test(word)) {
      const number = new RegExp(`(?<!\\d)${word}`);
      tests.push((haystack) => number.test(haystack));
    } else {
      tests.push((haystack) => haystack.includes(word));
    }
  }
  return tests;
}

/**
 * The archive with only the searches and visure that contain every word typed, in any case
 * and with or without accents. A search keeps its index in the whole list.
 * @param {{ searches?: Object[], visure?: Object[] }} history
 * @param {string} query
 * @returns {{ searches: Object[], visure: Object[] }}
 */
export function archiveFilter(history, query) {
  const words = fold(query).split(/\s+/).filter(Boolean);
  if (!words.length) return archiveView(history || {});
  const tests = queryTests(words);
  const passes = (haystack) => tests.every((test) => test(haystack));
  const searches = (history?.searches || [])
    .map((entry, index) => ({ entry, view: searchView(entry, index) }))
    .filter(({ entry, view }) => passes(searchText(entry, view)))
    .map(({ view }) => view);
  // Views are made only for the visure that stay: describing their deeds is the costly part.
  const visure = [];
  for (const record of history?.visure || []) {
    if (record && typeof record === 'object' && passes(visuraText(record))) visure.push(archiveVisura(record));
  }
  return { searches, visure };
}

/**
 * A failure in the user's words, as the core's explain gives it, without asking the shell.
 * @param {string|{ code?: string, message?: string }|null|undefined} error
 * @returns {string}
 */
export function errorText(error) {
  if (typeof error === 'string') return error;
  const code = error?.code;
  const message = text(error?.message);
  if (code === 'PORTAL_MESSAGE' && /bloccat/i.test(message)) return BLOCK_TEXT;
  if (code === 'PORTAL_MESSAGE' && message) return `Il sito dell’Agenzia risponde: «${message}»`;
  return code && Object.hasOwn(ERROR_TEXT, code) ? ERROR_TEXT[code] : GENERIC_ERROR;
}

/**
 * The whole state of the core for a front end that draws it itself.
 * @param {{ state: Object, savedAccess?: () => boolean, blockedMessage?: () => string|null }} core
 * @returns {Object}
 */
export function snapshot(core) {
  const state = core.state;
  const context = { jobs: state.jobs, visure: state.history?.visure || [] };
  const username = text(state.credentials?.username);
  const rejected = state.credentials?.rejected === true;
  const failure = (f) => (f ? { text: errorText(f.error), canGoBack: f.previous != null } : null);
  return {
    session: state.session,
    expired: state.expired === true,
    sessionText: Object.hasOwn(SESSION_TEXT, text(state.session)) ? SESSION_TEXT[state.session] : '',
    username,
    rejected,
    savedAccess: typeof core.savedAccess === 'function' ? core.savedAccess() === true : Boolean(username) && !rejected,
    blocked: state.session === 'ready' ? text(core.blockedMessage?.()) : '',
    busy: state.busy === true,
    searching: text(state.searching),
    queue: state.queue ? { done: state.queue.done, total: state.queue.total } : null,
    results: {
      subject: resultView(state.results?.subject ?? null, context),
      property: resultView(state.results?.property ?? null, context),
    },
    failures: {
      subject: failure(state.failures?.subject),
      property: failure(state.failures?.property),
    },
    archive: archiveView(state.history || {}),
  };
}

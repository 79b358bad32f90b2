// What changed between an earlier and a newer result of the same search: units added and no
// longer present, and for a unit in both its incomes, category, class, size, address and the
// title of its holder. Pure functions; what they give is plain data, kept with the result.

import { amountOf, accents, area, euro } from './listing.js';
import { propertyLabel } from './core.js';
import { searchKey } from './history.js';

/**
 * @typedef {Object} Change
 * @property {string} field   the property's field ("income", "class", …)
 * @property {string} label   its name for the user ("Rendita", "Classe", …)
 * @property {string} before  as shown: "€ 1.022,58", "4 ha 05 are 00 ca", "Proprietà per 1/2"; empty when none
 * @property {string} after
 * @property {string} text    "Rendita: € 1.022,58 → € 1.100,00"
 *
 * @typedef {Object} Mark
 * @property {'Nuova'|'Cambiata'} mark
 * @property {Change[]} changes
 * @property {string} tooltip  one line per change, for the row and the unit panel
 *
 * @typedef {Object} Changes
 * @property {string} since  the earlier result's `at`
 * @property {string} at     the newer result's `at`
 * @property {Record<string, number>} counts  by group: added, removed, income, landIncome, …
 * @property {Record<string, Mark>} marks     by row key (`rowKeys`) of the newer result
 * @property {{key: string, unit: string, holder: boolean, property: object, label: string}[]} removed
 *   rows of the earlier result gone from the newer one; `holder` true when the unit is still there
 *   under another subject (shown as a title changed, not in "Non più presenti")
 * @property {string} summary
 */

const text = (value) => (value == null ? '' : String(value));
const fold = (value) => text(value).replace(/\s+/g, ' ').trim().toUpperCase();
const bare = (value) => fold(value).replace(/^0+(?=.)/, '');

/** The identity of a unit with numbers compared without leading zeros and names in any case. */
export function unitKey(p) {
  return [p?.registry, p?.provinceCode, p?.municipality, p?.section, p?.sheet, p?.parcel, p?.sub]
    .map((v, i) => (i >= 4 ? bare(v) : fold(v))).join('|');
}

const amount = (v) => (text(v).trim() === '' ? '' : String(Math.round(amountOf(v) * 100)));
function category(v) {
  const plain = fold(v).replace(/^CAT\.?\s*/, '').replace(/\s+/g, '');
  const m = /^([A-F])\/?0*(\d{1,2})$/.exec(plain);
  return m ? `${m[1]}/${m[2]}` : plain;
}
function surface(v) {
  const digits = text(v).replace(/\D/g, '');
  return digits ? digits.replace(/^0+(?=.)/, '') : fold(v);
}
const title = (v) => fold(accents(v)).replace(/\bPER\s+(?=\d)/g, '');

// The order here is the order of the summary and of the changes of a row.
const FIELDS = [
  { field: 'income', label: 'Rendita', group: 'income', same: amount, show: euro, data: true },
  { field: 'landIncome', label: 'Reddito dominicale', group: 'landIncome', same: amount, show: euro, data: true },
  { field: 'farmIncome', label: 'Reddito agrario', group: 'landIncome', same: amount, show: euro, data: true },
  { field: 'category', label: 'Categoria', group: 'category', same: category, data: true },
  { field: 'quality', label: 'Qualità', group: 'quality', same: fold, data: true },
  { field: 'class', label: 'Classe', group: 'class', same: fold, data: true },
  { field: 'size', label: 'Consistenza', group: 'size', same: fold, data: true },
  { field: 'area', label: 'Superficie', group: 'area', same: surface, show: area, data: true },
  { field: 'address', label: 'Indirizzo', group: 'address', same: fold, data: false },
  { field: 'ownership', label: 'Titolarità', group: 'ownership', same: title, show: accents, data: false },
];

/** Summary words of each group, one and many, in the order of the line. */
export const GROUP_WORDS = Object.freeze({
  added: ['unità nuova', 'unità nuove'],
  income: ['rendita cambiata', 'rendite cambiate'],
  landIncome: ['reddito cambiato', 'redditi cambiati'],
  category: ['categoria cambiata', 'categorie cambiate'],
  quality: ['qualità cambiata', 'qualità cambiate'],
  class: ['classe cambiata', 'classi cambiate'],
  size: ['consistenza cambiata', 'consistenze cambiate'],
  area: ['superficie cambiata', 'superfici cambiate'],
  address: ['indirizzo cambiato', 'indirizzi cambiati'],
  ownership: ['titolarità cambiata', 'titolarità cambiate'],
  removed: ['unità non più presente', 'unità non più presenti'],
});

const NEW = 'Nuova';
const CHANGED = 'Cambiata';

/** The local date of an ISO moment as day/month/year. */
function dayOf(iso) {
  const date = new Date(iso);
  if (Number.isNaN(date.getTime())) return '';
  const two = (n) => String(n).padStart(2, '0');
  return `${two(date.getDate())}/${two(date.getMonth() + 1)}/${date.getFullYear()}`;
}

/** Who holds a row in a result by subject: the subject's code and name; nobody for a search by property. */
function holderOf(p, subjects) {
  const s = subjects.get(p?.subjectId);
  const code = fold(s?.code ?? p?.subjectCode ?? '');
  const name = fold(s?.name ?? p?.subjectName ?? '');
  return code || name ? `${code}|${name}` : '';
}

/**
 * The key of each row of a result, in the order of its properties: the unit and its holder, so
 * that a unit held by two subjects is two rows. Repeats of a key get "#2", "#3".
 * @param {{properties?: object[], subjects?: object[]}} result
 * @returns {string[]}
 */
export function rowKeys(result) {
  const subjects = new Map((result?.subjects ?? []).map((s) => [s.id, s]));
  const seen = new Map();
  return (result?.properties ?? []).map((p) => {
    const key = `${unitKey(p)}#${holderOf(p, subjects)}`;
    const n = (seen.get(key) ?? 0) + 1;
    seen.set(key, n);
    return n === 1 ? key : `${key}#${n}`;
  });
}

const shown = (def, value) => (text(value).trim() === '' ? '' : (def.show ?? ((v) => text(v).trim()))(value));

function changeOf(def, before, after) {
  const b = shown(def, before);
  const a = shown(def, after);
  return { field: def.field, label: def.label, before: b, after: a, text: `${def.label}: ${b || '—'} → ${a || '—'}` };
}

function fieldChanges(q, p) {
  // A unit without its data (listed with its address only, or suppressed) says nothing of them.
  const known = !q.partial && !p.partial && !q.suppressed && !p.suppressed;
  const out = [];
  for (const def of FIELDS) {
    if (def.data && !known) continue;
    if (def.same(q[def.field]) !== def.same(p[def.field])) out.push(changeOf(def, q[def.field], p[def.field]));
  }
  return out;
}

const mark = (name, changes) => ({ mark: name, changes, tooltip: changes.map((c) => c.text).join('\n') });
const groupOf = (field) => FIELDS.find((def) => def.field === field).group;

/**
 * Compares an earlier and a newer result of the same search.
 * @param {object} earlier
 * @param {object} newer
 * @returns {Changes}
 */
export function compareResults(earlier, newer) {
  const beforeRows = earlier?.properties ?? [];
  const afterRows = newer?.properties ?? [];
  const beforeKeys = rowKeys(earlier);
  const afterKeys = rowKeys(newer);
  const before = new Map(beforeKeys.map((key, i) => [key, beforeRows[i]]));
  const after = new Set(afterKeys);
  const beforeUnits = new Set(beforeRows.map(unitKey));
  const afterUnits = new Set(afterRows.map(unitKey));

  const marks = {};
  const groups = {};
  const count = (group, unit) => {
    if (!groups[group]) groups[group] = new Set();
    groups[group].add(unit);
  };
  afterKeys.forEach((key, i) => {
    const p = afterRows[i];
    const unit = unitKey(p);
    const q = before.get(key);
    if (!q) {
      if (!beforeUnits.has(unit)) {
        marks[key] = mark(NEW, []);
        count('added', unit);
      } else {
        // The unit was there, held by another subject of the search.
        marks[key] = mark(CHANGED, [changeOf(FIELDS.at(-1), '', p.ownership)]);
        count('ownership', unit);
      }
      return;
    }
    const changes = fieldChanges(q, p);
    if (!changes.length) return;
    marks[key] = mark(CHANGED, changes);
    for (const c of changes) count(groupOf(c.field), unit);
  });

  const removed = [];
  beforeKeys.forEach((key, i) => {
    if (after.has(key)) return;
    const q = beforeRows[i];
    const unit = unitKey(q);
    const holder = afterUnits.has(unit);
    if (holder) count('ownership', unit);
    else count('removed', unit);
    removed.push({ key, unit, holder, property: { ...q }, label: propertyLabel(q) });
  });

  const counts = Object.fromEntries(Object.keys(GROUP_WORDS).map((g) => [g, groups[g]?.size ?? 0]));
  return { since: text(earlier?.at), at: text(newer?.at), counts, marks, removed, summary: changeSummary(counts, earlier?.at) };
}

/**
 * "Dal 12/11/2026: 1 unità nuova, 2 rendite cambiate, 1 unità non più presente", or
 * "Nessun cambiamento dal 12/11/2026.".
 * @param {Record<string, number>} counts @param {string} since
 */
export function changeSummary(counts, since) {
  const day = dayOf(since);
  const parts = Object.entries(GROUP_WORDS)
    .filter(([group]) => (counts?.[group] ?? 0) > 0)
    .map(([group, [one, many]]) => (counts[group] === 1 ? `1 ${one}` : `${counts[group]} ${many}`));
  return parts.length ? `Dal ${day}: ${parts.join(', ')}` : `Nessun cambiamento dal ${day}.`;
}

/** Whether the comparison found anything. @param {Changes|null} changes */
export const anyChange = (changes) => !!changes && Object.values(changes.counts).some((n) => n > 0);

/**
 * The mark of each row of a result, in the order of its properties: a Mark or null.
 * @param {Changes|null} changes @param {object} result
 */
export function marksFor(changes, result) {
  return rowKeys(result).map((key) => changes?.marks?.[key] ?? null);
}

/** The rows of "Solo i cambiamenti": new and changed ones. @param {Changes|null} changes @param {object} result */
export function onlyChanged(changes, result) {
  const marks = marksFor(changes, result);
  return (result?.properties ?? []).filter((_, i) => marks[i]);
}

/** The units of the folded group "Non più presenti". @param {Changes|null} changes */
export function noLongerPresent(changes) {
  return (changes?.removed ?? []).filter((r) => !r.holder).map((r) => r.property);
}

/** The cell of the column "Cambiamento": "Nuova", "Cambiata: Rendita: € 1.022,58 → € 1.100,00", or empty. */
export function changeCell(m) {
  if (!m) return '';
  return m.changes.length ? `${m.mark}: ${m.changes.map((c) => c.text).join('; ')}` : m.mark;
}

/**
 * The rows of the sheet "Cambiamenti": property, what changed, before, after.
 * @param {Changes|null} changes @param {object} result the newer result
 * @returns {{property: string, subject: string, what: string, before: string, after: string}[]}
 */
export function changeRows(changes, result) {
  const rows = [];
  const marks = marksFor(changes, result);
  (result?.properties ?? []).forEach((p, i) => {
    const m = marks[i];
    if (!m) return;
    const base = { property: propertyLabel(p), subject: text(p.subjectName) };
    if (!m.changes.length) rows.push({ ...base, what: 'Unità nuova', before: '', after: '' });
    for (const c of m.changes) rows.push({ ...base, what: c.label, before: c.before, after: c.after });
  });
  for (const r of changes?.removed ?? []) {
    const base = { property: r.label, subject: text(r.property.subjectName) };
    if (r.holder) rows.push({ ...base, what: 'Titolarità', before: accents(r.property.ownership), after: '' });
    else rows.push({ ...base, what: 'Non più presente', before: '', after: '' });
  }
  return rows;
}

/**
 * The result kept in the history for the same search as `result`, when it is an earlier one.
 * @param {{key: string, result: object}[]} searches @param {object} result
 */
export function earlierOf(searches, result) {
  const key = result?.mode === 'batch' ? result.key : searchKey(result);
  const entry = (searches ?? []).find((e) => e?.key === key && e.result);
  if (!entry || entry.result.at === result?.at) return null;
  return entry.result;
}

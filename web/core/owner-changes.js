// What changed in the owners of a unit between two of its current visure: owners added or gone,
// rights and shares changed, a new deed of provenance. Pure functions on the visura records of
// the archive (or on two readings of a PDF).

import { accents } from './listing.js';
import { describeDeed } from './deeds.js';

/**
 * @typedef {Object} OwnerEntry  one person or company, with every right it holds on the unit
 * @property {string} name
 * @property {string} code
 * @property {string} birth
 * @property {string[]} rights  as shown, accents restored ("Proprietà per 1/2")
 *
 * @typedef {Object} OwnerRow  one line of the side-by-side view
 * @property {'same'|'added'|'gone'|'changed'} mark
 * @property {OwnerEntry|null} before
 * @property {OwnerEntry|null} after
 *
 * @typedef {Object} NewDeed
 * @property {string} text   the deed as read, accents restored
 * @property {string} title  "Compravendita del 03/02/2027"
 * @property {string} kind   "Compravendita"
 * @property {string} date   "03/02/2027", or empty
 *
 * @typedef {Object} OwnerChanges
 * @property {string} since  the earlier visura's `at`
 * @property {string} at     the newer visura's `at`
 * @property {OwnerEntry[]} added
 * @property {OwnerEntry[]} gone
 * @property {{owner: OwnerEntry, before: string[], after: string[]}[]} changed
 * @property {NewDeed[]} deeds  deeds of the newer visura that the earlier one did not have
 * @property {boolean} incomplete  either visura holds more owners than were read from it
 * @property {boolean} same  nothing changed
 * @property {OwnerRow[]} rows
 * @property {string[]} lines  what the unit panel says, one line each
 */

const text = (value) => (value == null ? '' : String(value));
const fold = (value) => text(value).replace(/\s+/g, ' ').trim().toUpperCase();
const rightKey = (right) => fold(accents(right)).replace(/\s*\/\s*/g, '/').replace(/\bPER\s+(?=\d)/g, '');
const identity = (owner) => fold(owner?.code) || `name:${fold(owner?.name)}`;
const shownRight = (right) => accents(text(right).replace(/\s+/g, ' ').trim());

/** The local date of an ISO moment as day/month/year. */
function dayOf(iso) {
  const date = new Date(iso);
  if (Number.isNaN(date.getTime())) return '';
  const two = (n) => String(n).padStart(2, '0');
  return `${two(date.getDate())}/${two(date.getMonth() + 1)}/${date.getFullYear()}`;
}

/** The owners of a visura, one entry per person, in the order first read. */
function entriesOf(owners) {
  const entries = new Map();
  for (const owner of Array.isArray(owners) ? owners : []) {
    const id = identity(owner);
    if (id === 'name:') continue;
    if (!entries.has(id)) {
      entries.set(id, { name: text(owner.name).trim(), code: text(owner.code).trim(), birth: text(owner.birth).trim(), rights: [] });
    }
    const entry = entries.get(id);
    const right = shownRight(owner.right);
    if (right && !entry.rights.some((r) => rightKey(r) === rightKey(right))) entry.rights.push(right);
  }
  return entries;
}

const sameRights = (a, b) => {
  const keys = (rights) => rights.map(rightKey).sort().join('\n');
  return keys(a) === keys(b);
};

function newDeed(deedText) {
  const described = describeDeed(deedText);
  const date = /\bdel (\d{2}\/\d{2}\/\d{4})$/.exec(described.title)?.[1] ?? '';
  const kind = date ? described.title.slice(0, -` del ${date}`.length) : described.title;
  return { text: described.text, title: described.title, kind, date };
}

const ownerWords = (entry) => [entry.name || entry.code, ...entry.rights].filter(Boolean).join(', ');

/**
 * Compares the owners of two visure of the same unit.
 * @param {{at?: string, owners?: object[], deeds?: string[], incomplete?: boolean}} earlier
 * @param {{at?: string, owners?: object[], deeds?: string[], incomplete?: boolean}} newer
 * @returns {OwnerChanges}
 */
export function compareOwners(earlier, newer) {
  const before = entriesOf(earlier?.owners);
  const after = entriesOf(newer?.owners);
  const rows = [];
  const gone = [];
  const changed = [];
  for (const [id, entry] of before) {
    const now = after.get(id);
    if (!now) {
      gone.push(entry);
      rows.push({ mark: 'gone', before: entry, after: null });
    } else if (!sameRights(entry.rights, now.rights)) {
      changed.push({ owner: now, before: entry.rights, after: now.rights });
      rows.push({ mark: 'changed', before: entry, after: now });
    } else {
      rows.push({ mark: 'same', before: entry, after: now });
    }
  }
  const added = [];
  for (const [id, entry] of after) {
    if (before.has(id)) continue;
    added.push(entry);
    rows.push({ mark: 'added', before: null, after: entry });
  }
  const known = new Set((earlier?.deeds ?? []).map(fold));
  const deeds = (newer?.deeds ?? []).filter((d) => fold(d) && !known.has(fold(d))).map(newDeed);
  const incomplete = !!(earlier?.incomplete || newer?.incomplete);
  const same = !added.length && !gone.length && !changed.length && !deeds.length;

  const since = dayOf(earlier?.at);
  const lines = [];
  if (same) lines.push(`Nessun cambiamento negli intestatari dal ${since}.`);
  for (const entry of added) lines.push(`Nuovo intestatario: ${ownerWords(entry)}`);
  for (const entry of gone) lines.push(`Non più intestatario: ${ownerWords(entry)}`);
  for (const c of changed) lines.push(`${c.owner.name || c.owner.code}: ${c.before.join(', ') || '—'} → ${c.after.join(', ') || '—'}`);
  for (const d of deeds) lines.push(`Nuovo atto di provenienza: ${d.title}`);
  if (incomplete) lines.push('Una delle due visure ha più intestatari di quelli letti: vedi i PDF.');

  return { since: text(earlier?.at), at: text(newer?.at), added, gone, changed, deeds, incomplete, same, rows, lines };
}

const currentOf = (visure, key) => (Array.isArray(visure) ? visure : [])
  .filter((v) => v?.key === key && v.kind === 'current' && Array.isArray(v.owners));

/**
 * The two latest current visure of a unit with different moments, newest second; null with fewer.
 * The history keeps visure newest first.
 * @param {object[]} visure @param {string} key the property key
 */
export function currentPair(visure, key) {
  const list = currentOf(visure, key);
  const newer = list[0];
  const earlier = list.find((v) => v.at !== newer?.at);
  return newer && earlier ? { earlier, newer } : null;
}

/**
 * The other current visure of the same unit that a visura can be compared with, newest first,
 * each with the words of its button ("Confronta con la visura del 12/11/2026").
 * @param {object[]} visure @param {object} record
 */
export function comparable(visure, record) {
  return currentOf(visure, record?.key)
    .filter((v) => v.id !== record.id && v.at !== record.at)
    .map((v) => ({ visura: v, label: `Confronta con la visura del ${dayOf(v.at)}` }));
}

/**
 * The two visure in time order, whichever was opened first, and what changed from one to the other.
 * @param {object} a @param {object} b
 */
export function compareVisure(a, b) {
  const [earlier, newer] = text(a?.at) <= text(b?.at) ? [a, b] : [b, a];
  return { earlier, newer, changes: compareOwners(earlier, newer) };
}

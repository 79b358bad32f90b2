// What a search typed on the map means: a parcel, a sheet, a municipality or an address.

/** @typedef {{ code: string, name: string, province: string }} Comune */
/**
 * @typedef {{ kind: 'parcel', comuni: Comune[], section: string, sheet: string, annex: string, parcel: string }
 *   | { kind: 'sheet', comuni: Comune[], section: string, sheet: string, annex: string }
 *   | { kind: 'comune', comuni: Comune[] }
 *   | { kind: 'address', text: string }
 *   | { kind: 'empty' }} Query
 */

const COMUNI_URL = new URL('../data/comuni.json', import.meta.url);

let comuniLoad = null;

/**
 * The municipalities of the national cadastre, fetched once from the application's assets.
 * A failed fetch is forgotten, so that the next call tries again.
 * @returns {Promise<Comune[]>}
 */
export function loadComuni() {
  if (!comuniLoad) {
    comuniLoad = (async () => {
      const response = await fetch(COMUNI_URL);
      if (!response.ok) {
        const error = new Error(`comuni: ${response.status}`);
        error.code = 'COMUNI';
        throw error;
      }
      const rows = await response.json();
      return rows.map(([code, name, province]) => ({ code, name, province }));
    })();
    comuniLoad.catch(() => {
      comuniLoad = null;
    });
  }
  return comuniLoad;
}

/**
 * A text folded for comparison: no accents, lower case, every run of other characters than
 * letters and digits one blank. "Sant'Angelo" and "SANT ANGELO" fold alike.
 * @param {string} value
 * @returns {string}
 */
export function normalize(value) {
  return String(value ?? '')
    .normalize('NFD')
    .replace(/[\u0300-\u036f]/g, '')
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, ' ')
    .trim();
}

// The list is read at every keystroke: its folded names are indexed once for each list given
// (the list itself is loaded once for the life of the page and never changed).
const indexes = new WeakMap();

function indexOf(comuni) {
  let index = indexes.get(comuni);
  if (!index) {
    index = { byName: new Map(), byCode: new Map() };
    for (const comune of comuni) {
      const name = normalize(comune.name);
      const code = String(comune.code ?? '').toLowerCase();
      if (!index.byName.has(name)) index.byName.set(name, []);
      index.byName.get(name).push(comune);
      if (!index.byCode.has(code)) index.byCode.set(code, []);
      index.byCode.get(code).push(comune);
    }
    indexes.set(comuni, index);
  }
  return index;
}

function lookUp(index, words) {
  if (words.length === 1 && /^[a-z]\d{3}$/.test(words[0])) return index.byCode.get(words[0]) ?? [];
  return index.byName.get(words.join(' ')) ?? [];
}

function narrowed(found, province) {
  const kept = found.filter((comune) => String(comune.province ?? '').toLowerCase() === province);
  return kept.length ? kept : found;
}

// The municipalities that a list of words names, a last word of two letters tried as a province.
function namedComuni(index, words) {
  if (words.length >= 2 && /^[a-z]{2}$/.test(words[words.length - 1])) {
    const found = narrowed(lookUp(index, words.slice(0, -1)), words[words.length - 1]);
    if (found.length) return found;
  }
  return lookUp(index, words);
}

const SECTION_WORDS = new Set(['sez', 'sezione']);
const SHEET_WORDS = new Set(['f', 'fg', 'fgl', 'fog', 'foglio']);
const ANNEX_WORDS = new Set(['all', 'alleg', 'allegato']);
const PARCEL_WORDS = new Set(['p', 'part', 'partic', 'particella', 'mapp', 'mappale', 'n', 'num', 'numero']);
const LETTER = /^[a-z]$/;
const NUMBER = /^\d{1,5}$/;

const noZeros = (digits) => digits.replace(/^0+(?=\d)/, '');

// Section, sheet, annex and parcel after a name, or null when the words are not numbers.
function readNumbers(words) {
  let i = 0;
  let section = '';
  let annex = '';
  let parcel = '';
  if (SECTION_WORDS.has(words[i]) && LETTER.test(words[i + 1] ?? '')) {
    section = words[i + 1].toUpperCase();
    i += 2;
  }
  if (SHEET_WORDS.has(words[i])) i += 1;
  const sheetMatch = /^(\d{1,5})([a-z])?$/.exec(words[i] ?? '');
  if (!sheetMatch) return null;
  const sheet = noZeros(sheetMatch[1]);
  i += 1;
  if (sheetMatch[2]) {
    annex = sheetMatch[2].toUpperCase();
  } else if (ANNEX_WORDS.has(words[i]) && LETTER.test(words[i + 1] ?? '')) {
    annex = words[i + 1].toUpperCase();
    i += 2;
  } else if (LETTER.test(words[i] ?? '') && !(PARCEL_WORDS.has(words[i]) && i + 1 < words.length)) {
    annex = words[i].toUpperCase();
    i += 1;
  }
  if (i < words.length) {
    const worded = PARCEL_WORDS.has(words[i]);
    if (worded) i += 1;
    const word = words[i] ?? '';
    if (NUMBER.test(word)) parcel = noZeros(word);
    else if (/^[a-z]\d{1,5}$/.test(word) || (worded && LETTER.test(word))) parcel = word.toUpperCase();
    else return null;
    i += 1;
  }
  if (i < words.length) return null;
  return { section, sheet, annex, parcel };
}

/**
 * What a typed text means, read against the municipalities of the list.
 * @param {string} typed
 * @param {Comune[]} comuni
 * @returns {Query}
 */
export function parseQuery(typed, comuni) {
  const trimmed = String(typed ?? '').trim();
  if (!trimmed) return { kind: 'empty' };
  const words = normalize(trimmed).split(' ').filter(Boolean);
  const index = indexOf(comuni || []);
  if (words.length) {
    const named = namedComuni(index, words);
    if (named.length) return { kind: 'comune', comuni: named };
  }
  // the longest name first: split points from the last word back to the second
  for (let split = words.length - 1; split >= 1; split--) {
    const numbers = readNumbers(words.slice(split));
    if (!numbers) continue;
    const found = namedComuni(index, words.slice(0, split));
    if (!found.length) continue;
    const { section, sheet, annex, parcel } = numbers;
    return parcel
      ? { kind: 'parcel', comuni: found, section, sheet, annex, parcel }
      : { kind: 'sheet', comuni: found, section, sheet, annex };
  }
  return { kind: 'address', text: trimmed };
}

/**
 * What a sheet or a parcel is called in a list: "Foglio 145, allegato M, particella 12".
 * @param {{ sheet: string, annex?: string, parcel?: string }} value a query or a target
 * @returns {string}
 */
export function sheetLabel(value) {
  let label = `Foglio ${value?.sheet ?? ''}`;
  if (value?.annex) label += `, allegato ${value.annex}`;
  if (value?.parcel) label += `, particella ${value.parcel}`;
  return label;
}

/**
 * One choice for each municipality that a sheet or parcel query may be in.
 * @param {Query} query
 * @returns {{ label: string, detail: string, target: Object }[]}
 */
export function parcelChoices(query) {
  if (query?.kind !== 'parcel' && query?.kind !== 'sheet') return [];
  const label = sheetLabel(query);
  return query.comuni.map((comune) => {
    const target = { kind: query.kind, comune: comune.code, section: query.section, sheet: query.sheet, annex: query.annex };
    if (query.kind === 'parcel') target.parcel = query.parcel;
    return {
      label,
      detail: `${query.section ? `sezione ${query.section}, ` : ''}${comune.name} (${comune.province})`,
      target,
    };
  });
}

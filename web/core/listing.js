// Amounts, areas, addresses and the rows of a result, as every screen shows them.
// The portal writes amounts as Italian texts ("5.906,30"); they become numbers only here.

/**
 * @typedef {Object} Property
 * @property {string} [registry] "F" (buildings) or "T" (land)
 * @property {string} [provinceCode]
 * @property {string} [provinceName]
 * @property {string} [municipality]
 * @property {string} [section]
 * @property {string} [sheet]
 * @property {string} [parcel]
 * @property {string} [sub]
 * @property {string} [address]
 * @property {string} [category]
 * @property {string} [class]
 * @property {string} [size]
 * @property {string} [income]
 * @property {string} [quality]
 * @property {string} [area]
 * @property {string} [landIncome]
 * @property {string} [farmIncome]
 * @property {string} [ownership]
 * @property {string} [subjectName]
 * @property {boolean} [partial]
 */

const text = (value) => (value == null ? '' : String(value));

/**
 * An amount written the Italian way to a number; anything that is no number gives 0.
 * @param {string|number|null|undefined} value
 * @returns {number}
 */
export function amountOf(value) {
  if (typeof value === 'number') return Number.isFinite(value) ? value : 0;
  const plain = text(value).trim().replace(/\./g, '').replace(',', '.');
  if (!/^[-+]?(\d+\.?\d*|\.\d+)$/.test(plain)) return 0;
  const number = Number(plain);
  return Number.isFinite(number) ? number : 0;
}

/**
 * A number as an Italian amount with cents: 5906.3 gives "5.906,30".
 * @param {number} number
 * @returns {string}
 */
export function formatAmount(number) {
  const value = Number.isFinite(number) ? number : 0;
  const cents = Math.round(Math.abs(value) * 100);
  const whole = String(Math.floor(cents / 100)).replace(/\B(?=(\d{3})+$)/g, '.');
  const sign = value < 0 && cents > 0 ? '-' : '';
  return `${sign}${whole},${String(cents % 100).padStart(2, '0')}`;
}

/**
 * "€ " and the amount; the empty text when there is no value.
 * @param {string|number|null|undefined} value
 * @returns {string}
 */
export function euro(value) {
  if (value == null || text(value).trim() === '') return '';
  return `€ ${formatAmount(amountOf(value))}`;
}

const cents = (sum) => Math.round(sum * 100) / 100;

/**
 * The sum of the amounts of one field, rounded to cents.
 * @param {Property[]} rows
 * @param {string} field
 * @returns {number}
 */
export function total(rows, field) {
  return cents((rows || []).reduce((sum, row) => sum + amountOf(row?.[field]), 0));
}

/**
 * The sum over the rows whose amount is known. A partial unit's amount is still to be asked,
 * so it is counted apart and never as zero.
 * @param {Property[]} rows
 * @param {string} field
 * @returns {{ sum: number, known: number, unknown: number }}
 */
export function amountTotal(rows, field) {
  let sum = 0;
  let known = 0;
  let unknown = 0;
  for (const row of rows || []) {
    if (row?.partial === true) {
      unknown += 1;
    } else {
      known += 1;
      sum += amountOf(row?.[field]);
    }
  }
  return { sum: cents(sum), known, unknown };
}

// The portal writes an accented final vowel as the vowel and an apostrophe: "PROPRIETA'",
// "SERVITU'". A vowel closing a word of two letters or more, before a blank, a mark or the end;
// an elision ("L'ALTRA") is followed by a letter and stays.
const FINAL_APOSTROPHE = /(?<=\p{L})([aeiouAEIOU])'(?=[\s,.;:!?)\]/]|$)/gu;
const GRAVE = { a: 'à', e: 'è', i: 'ì', o: 'ò', u: 'ù', A: 'À', E: 'È', I: 'Ì', O: 'Ò', U: 'Ù' };
// "perché", "poiché", "affinché", "benché", "né" close on an acute e.
const ACUTE_E = /(?:ch|^n|[^\p{L}]n)$/iu;

/**
 * The agency's apostrophes as accents: "Servitu' di passaggio" gives "Servitù di passaggio",
 * "NUDA PROPRIETA'" gives "NUDA PROPRIETÀ", "PERCHE'" gives "PERCHÉ".
 * @param {string} value
 * @returns {string}
 */
export function accents(value) {
  const plain = text(value);
  // most texts have no apostrophe at all; the archive's search folds thousands of them
  if (!plain.includes("'")) return plain;
  return plain.replace(FINAL_APOSTROPHE, (_, vowel, at, whole) => {
    if ((vowel === 'e' || vowel === 'E') && ACUTE_E.test(whole.slice(Math.max(0, at - 3), at))) {
      return vowel === 'e' ? 'é' : 'É';
    }
    return GRAVE[vowel];
  });
}

/**
 * The key that identifies a property everywhere: rows, jobs, visure of the archive.
 * @param {Property} p
 * @returns {string}
 */
export function propertyKey(p) {
  return [p?.registry, p?.provinceCode, p?.municipality, p?.section, p?.sheet, p?.parcel, p?.sub]
    .map(text)
    .join('|');
}

/**
 * A land area of digits (hectares, ares, centiares run together) in words:
 * "40500" gives "4 ha 05 are 00 ca"; anything else is returned as it is.
 * @param {string|number|null|undefined} value
 * @returns {string}
 */
export function area(value) {
  const digits = text(value);
  if (!/^\d+$/.test(digits)) return digits;
  const padded = digits.padStart(5, '0');
  const hectares = padded.slice(0, -4).replace(/^0+(?=\d)/, '');
  return `${hectares} ha ${padded.slice(-4, -2)} are ${padded.slice(-2)} ca`;
}

/**
 * The address without the municipality and province the portal puts before it.
 * @param {Property|string} p
 * @returns {string}
 */
export function street(p) {
  const address = typeof p === 'string' ? p : text(p?.address);
  return address.replace(/^[^()]*\([A-Z]{2}\)\s*/, '');
}

const AMOUNT_KEYS = new Set(['income', 'landIncome', 'farmIncome']);
const NUMBER_KEYS = new Set(['parcel', 'sub', 'area', 'sheet']);
const collator = new Intl.Collator('it', { numeric: true });

function sortValue(row, key) {
  const raw = key === 'address' ? street(row) : row?.[key];
  if (raw == null || text(raw).trim() === '') return null;
  if (AMOUNT_KEYS.has(key)) return amountOf(raw);
  if (NUMBER_KEYS.has(key) && /^\d+$/.test(text(raw).trim())) return Number(text(raw).trim());
  return text(raw);
}

function compareValues(a, b) {
  if (typeof a === 'number' && typeof b === 'number') return a - b;
  return collator.compare(String(a), String(b));
}

/**
 * A sorted copy; rows with no value for the key come last in both directions. A null key
 * keeps the portal's order.
 * @param {Property[]} rows
 * @param {string|null} key
 * @param {'asc'|'desc'} [direction]
 * @returns {Property[]}
 */
export function sortProperties(rows, key, direction = 'asc') {
  const list = [...(rows || [])];
  if (key == null) return list;
  const sign = direction === 'desc' ? -1 : 1;
  const valued = [];
  const empty = [];
  for (const row of list) {
    const value = sortValue(row, key);
    (value == null ? empty : valued).push({ row, value });
  }
  valued.sort((x, y) => sign * compareValues(x.value, y.value));
  return [...valued.map((item) => item.row), ...empty.map((item) => item.row)];
}

const FILTER_FIELDS = ['municipality', 'provinceCode', 'provinceName', 'section', 'sheet', 'parcel', 'sub',
  'address', 'category', 'class', 'quality', 'ownership', 'subjectName'];

function filterText(row) {
  return FILTER_FIELDS
    .map((field) => (field === 'ownership' ? accents(row?.[field]) : text(row?.[field])))
    .filter((value) => value !== '')
    .join(' ')
    .toLowerCase();
}

/**
 * The rows that contain every word typed, in any case.
 * @param {Property[]} rows
 * @param {string} typed
 * @returns {Property[]}
 */
export function filterProperties(rows, typed) {
  const words = text(typed).toLowerCase().split(/\s+/).filter(Boolean);
  const list = [...(rows || [])];
  if (!words.length) return list;
  return list.filter((row) => {
    const haystack = filterText(row);
    return words.every((word) => haystack.includes(word));
  });
}

/**
 * One line with everything that identifies a property, to paste elsewhere.
 * @param {Property} p
 * @returns {string}
 */
export function identifiersText(p) {
  const has = (field) => text(p?.[field]) !== '';
  const parts = [];
  if (has('municipality')) parts.push(has('provinceCode') ? `${p.municipality} (${p.provinceCode})` : p.municipality);
  const add = (field, words, value = p?.[field]) => {
    if (has(field)) parts.push(`${words} ${value}`);
  };
  add('section', 'sezione');
  add('sheet', 'foglio');
  add('parcel', 'particella');
  add('sub', 'subalterno');
  if (p?.registry === 'T') {
    add('quality', 'qualità');
    add('class', 'classe');
    add('area', 'superficie', area(p?.area));
    add('landIncome', 'reddito dominicale', euro(p?.landIncome));
    add('farmIncome', 'reddito agrario', euro(p?.farmIncome));
  } else {
    add('category', 'categoria');
    add('class', 'classe');
    add('income', 'rendita', euro(p?.income));
  }
  return parts.join(', ');
}

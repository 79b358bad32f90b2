// A list of codici fiscali or partite IVA as a person brings it: a CSV or TXT file, a workbook,
// or several codes pasted at once. Pure functions: the workbook reader is handed in, so the same
// reading runs in the page and under Node.

import { checkCode, codeHint } from './codes.js';
import { ERROR_TEXT, CoreError } from './core.js';

/**
 * @typedef {Object} ListRow
 * @property {string} code     trimmed and in capitals, as the single search sends it
 * @property {string} label    the person's or company's name from the list, or empty
 * @property {number} line     where it stands in the source: the row of the file (from 1) or the line pasted
 * @property {'good'|'wrong'|'duplicate'} status
 * @property {'person'|'company'|null} kind
 * @property {string|null} words  why it is wrong or repeated; null for a good code
 * @property {number|null} same  for a duplicate, the `line` of the row it was merged into
 *
 * @typedef {Object} CodeList
 * @property {ListRow[]} rows  every code in the order read
 * @property {{index: number, heading: string, by: 'heading'|'cells'}|null} column  where the codes were (files)
 */

/** Words for the failures of reading a list. */
export const LIST_TEXT = Object.freeze({
  LIST_FORMAT: 'Posso leggere elenchi in CSV, TXT o XLSX.',
  LIST_UNREADABLE: 'Non riesco a leggere questo file: controlla che sia un elenco in CSV, TXT o XLSX.',
  LIST_NO_CODES: 'In questo elenco non trovo codici fiscali o partite IVA.',
});

export const duplicateWords = (line) => `Ripetuto: unito a quello della riga ${line}.`;

const text = (value) => (value == null ? '' : String(value));
const fold = (value) => text(value).toLowerCase().replace(/\s+/g, ' ').trim();

// "CF/P.IVA", "Cod. fisc.", "Codice fiscale o partita IVA", "C.F."…
const CODE_WORDS = /codice fiscale|cod\.?\s*fisc|partita\s*i\.?\s?v\.?\s?a|p\.?\s?i\.?\s?v\.?\s?a\b/;
const CODE_TOKENS = new Set(['cf', 'c.f.', 'c.f', 'piva', 'p.iva']);

/** Whether a column's heading names a codice fiscale or a partita IVA, in any case. @param {string} heading */
export function namesCode(heading) {
  const h = fold(heading);
  if (!h) return false;
  if (CODE_WORDS.test(h)) return true;
  return h.split(/[\s/|,;:\-()]+/).some((token) => CODE_TOKENS.has(token));
}

/** What a heading says of names: 'surname', 'first', 'whole' (both in one) or 'company'; null otherwise. */
function nameRole(heading) {
  const h = fold(heading);
  if (/ragione sociale|denominazione/.test(h)) return 'company';
  const surname = /cognome/.test(h);
  const first = /\bnome\b/.test(h.replace(/cognome/g, ' '));
  if (surname && first) return 'whole';
  if (surname) return 'surname';
  return first ? 'first' : null;
}

/** The shape of a code, check aside: what a cell holding a code (maybe mistyped) looks like. */
export function looksLikeCode(value) {
  const v = text(value).trim().toUpperCase();
  return /^[A-Z]{6}[0-9A-Z]{10}$/.test(v) && /\d/.test(v) ? true : /^\d{11}$/.test(v);
}

/** A cell as text; a workbook keeps a partita IVA typed as a number without its leading zeros. */
function cellText(cell, codeColumn) {
  if (typeof cell === 'number' && Number.isInteger(cell) && cell >= 0) {
    const digits = String(cell);
    return codeColumn && digits.length < 11 ? digits.padStart(11, '0') : digits;
  }
  if (cell instanceof Date) return '';
  return text(cell).trim();
}

/** The words of the single search's check for a code that does not pass. */
function checkWords(code, check) {
  if (check.reason === 'check') return codeHint(code) ?? ERROR_TEXT.WRONG_CODE;
  return ERROR_TEXT.INVALID_CODE;
}

/**
 * Every code with its check, a repeated one merged into the first (which takes its label when
 * it had none).
 * @param {{code: string, label?: string, line: number}[]} items
 * @returns {ListRow[]}
 */
export function checkList(items) {
  const first = new Map();
  const rows = [];
  for (const item of items) {
    const code = text(item.code).trim().toUpperCase();
    if (!code) continue;
    const label = text(item.label).replace(/\s+/g, ' ').trim();
    const earlier = first.get(code);
    if (earlier) {
      if (!earlier.label && label) earlier.label = label;
      rows.push({ code, label, line: item.line, status: 'duplicate', kind: earlier.kind, words: duplicateWords(earlier.line), same: earlier.line });
      continue;
    }
    const check = checkCode(code);
    const row = {
      code, label, line: item.line,
      status: check.ok ? 'good' : 'wrong',
      kind: check.kind,
      words: check.ok ? null : checkWords(code, check),
      same: null,
    };
    first.set(code, row);
    rows.push(row);
  }
  return rows;
}

/** The codes to send: the good ones, once each, in the order of the list. @param {ListRow[]} rows */
export function codesToSend(rows) {
  return rows.filter((row) => row.status === 'good').map((row) => ({ code: row.code, label: row.label }));
}

/**
 * The rows of a CSV text: the separator (";", "," or a tab) is the one the first line uses most
 * outside quotes; quoted cells may hold separators, doubled quotes and line breaks.
 * @param {string} source
 * @returns {string[][]}
 */
export function csvRows(source) {
  const body = text(source).replace(/^\uFEFF/, '');
  const separator = guessSeparator(body);
  const rows = [];
  let row = [];
  let cell = '';
  let quoted = false;
  for (let i = 0; i < body.length; i += 1) {
    const ch = body[i];
    if (quoted) {
      if (ch === '"') {
        if (body[i + 1] === '"') { cell += '"'; i += 1; } else quoted = false;
      } else cell += ch;
    } else if (ch === '"' && cell.trim() === '') {
      quoted = true;
      cell = '';
    } else if (ch === separator) {
      row.push(cell);
      cell = '';
    } else if (ch === '\n' || ch === '\r') {
      if (ch === '\r' && body[i + 1] === '\n') i += 1;
      row.push(cell);
      rows.push(row);
      row = [];
      cell = '';
    } else cell += ch;
  }
  if (cell !== '' || row.length) {
    row.push(cell);
    rows.push(row);
  }
  return rows.filter((r) => r.some((c) => c.trim() !== ''));
}

function guessSeparator(body) {
  const counts = { ';': 0, ',': 0, '\t': 0 };
  let quoted = false;
  for (const ch of body) {
    if (ch === '"') quoted = !quoted;
    else if (!quoted && (ch === '\n' || ch === '\r')) break;
    else if (!quoted && ch in counts) counts[ch] += 1;
  }
  // An Italian spreadsheet writes ";" (its decimal mark is the comma), so it wins a tie.
  return [';', '\t', ','].reduce((best, ch) => (counts[ch] > counts[best] ? ch : best), ';');
}

/**
 * The codes of a table (rows of cells): the column whose heading names a code, else the first
 * column whose cells mostly look like codes; names from the columns headed "Cognome", "Nome",
 * "Denominazione" or "Ragione sociale" become the labels.
 * @param {any[][]} table
 * @returns {CodeList}
 */
export function readTable(table) {
  const rows = (table ?? []).filter((r) => Array.isArray(r) && r.some((c) => cellText(c, false) !== ''));
  if (!rows.length) throw new CoreError('LIST_NO_CODES', LIST_TEXT.LIST_NO_CODES);
  const width = Math.max(...rows.map((r) => r.length));
  const head = rows[0].map((c) => cellText(c, false));
  let index = head.findIndex(namesCode);
  let by = 'heading';
  let headed = index >= 0;
  if (!headed) {
    by = 'cells';
    index = -1;
    for (let col = 0; col < width && index < 0; col += 1) {
      const cells = rows.map((r) => cellText(r[col], true)).filter(Boolean);
      const coded = cells.filter(looksLikeCode).length;
      if (coded > 0 && coded * 2 >= cells.length) index = col;
    }
    if (index < 0) throw new CoreError('LIST_NO_CODES', LIST_TEXT.LIST_NO_CODES);
    // A first row of words where the others hold codes is a row of headings; a mistyped code
    // there still has its digits, and is kept.
    headed = rows.length > 1 && !/\d/.test(cellText(rows[0][index], true));
  }
  const roles = headed ? head.map((h, col) => (col === index ? null : nameRole(h))) : [];
  const labelOf = (r) => {
    const pick = (role) => roles.map((x, col) => (x === role ? cellText(r[col], false) : '')).filter(Boolean).join(' ');
    const person = [pick('surname'), pick('first')].filter(Boolean).join(' ');
    return pick('whole') || person || pick('company');
  };
  const items = [];
  rows.slice(headed ? 1 : 0).forEach((r, i) => {
    items.push({ code: cellText(r[index], true), label: labelOf(r), line: i + (headed ? 2 : 1) });
  });
  const list = checkList(items);
  if (!list.length) throw new CoreError('LIST_NO_CODES', LIST_TEXT.LIST_NO_CODES);
  return { rows: list, column: { index, heading: headed ? head[index] : '', by } };
}

// A word is taken for a code when it has a digit or the length of a codice fiscale; other words
// on the line are a name.
const codeLike = (word) => /\d/.test(word) || word.length === 16;

/**
 * Codes pasted or typed at once, separated by new lines, commas, semicolons, tabs or blanks.
 * Words on a line that holds one code and are no code become its label ("RSSMRA80A01H501U Rossi Mario").
 * @param {string} source
 * @returns {CodeList}
 */
export function readPasted(source) {
  const items = [];
  text(source).replace(/^\uFEFF/, '').split(/\r\n|\r|\n/).forEach((line, i) => {
    const words = line.split(/[\s,;]+/).filter(Boolean);
    const codes = words.filter(codeLike);
    const label = codes.length === 1 ? words.filter((w) => !codeLike(w)).join(' ') : '';
    for (const code of codes) items.push({ code, label, line: i + 1 });
  });
  return { rows: checkList(items), column: null };
}

/** Whether what was pasted into the code field is several codes rather than one. @param {string} source */
export function severalCodes(source) {
  return readPasted(source).rows.length > 1;
}

/** Bytes as text: UTF-8 (a BOM dropped), else the Windows encoding older spreadsheets write. */
export function decodeText(bytes) {
  const data = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
  try {
    return new TextDecoder('utf-8', { fatal: true }).decode(data).replace(/^\uFEFF/, '');
  } catch {
    // Not UTF-8: the only other encoding a list is likely to be in here.
    return new TextDecoder('windows-1252').decode(data);
  }
}

const extensionOf = (name) => (/\.([a-z0-9]+)$/i.exec(text(name))?.[1] ?? '').toLowerCase();

/** The kinds of file a list comes in, for the file chooser. */
export const LIST_EXTENSIONS = Object.freeze(['csv', 'txt', 'xlsx']);

/**
 * A list from a file chosen or dropped.
 * @param {{name: string, bytes: Uint8Array|ArrayBuffer}} file
 * @param {{readWorkbook: (bytes: Uint8Array) => Promise<{sheet: string, data: any[][]}[]>}} deps
 *   the workbook reader: read-excel-file's universal `readXlsxFile`, or anything that gives its sheets so
 * @returns {Promise<CodeList>} fails with LIST_FORMAT, LIST_UNREADABLE or LIST_NO_CODES and the user's words
 */
export async function readListFile(file, { readWorkbook } = {}) {
  const kind = extensionOf(file?.name);
  if (!LIST_EXTENSIONS.includes(kind)) throw new CoreError('LIST_FORMAT', LIST_TEXT.LIST_FORMAT);
  const bytes = file.bytes instanceof Uint8Array ? file.bytes : new Uint8Array(file.bytes ?? []);
  if (kind === 'xlsx') {
    let sheets;
    try {
      sheets = await readWorkbook(bytes);
    } catch (cause) {
      const error = new CoreError('LIST_UNREADABLE', LIST_TEXT.LIST_UNREADABLE);
      error.cause = cause;
      throw error;
    }
    // The first sheet that holds codes: a summary sheet before the list is not unusual.
    let failure = null;
    for (const sheet of sheets ?? []) {
      try {
        return readTable(sheet.data);
      } catch (error) {
        failure = error;
      }
    }
    throw failure ?? new CoreError('LIST_NO_CODES', LIST_TEXT.LIST_NO_CODES);
  }
  const body = decodeText(bytes);
  if (kind === 'txt' && !/[;\t]/.test(body.split(/\r?\n/, 1)[0]) && !namesCode(body.split(/\r?\n/, 1)[0])) {
    const list = readPasted(body);
    if (!list.rows.length) throw new CoreError('LIST_NO_CODES', LIST_TEXT.LIST_NO_CODES);
    return list;
  }
  return readTable(csvRows(body));
}

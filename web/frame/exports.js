// What a result becomes when it leaves the application: the file name, the sheets of the
// workbook and the text of the CSV file. Pure: the screen hands in the core's export table.

import { formatAmount } from '../core/listing.js';
import { marksFor, changeCell, changeRows } from '../core/changes.js';

/** The header of the owners' sheet, one row per owner known. */
export const OWNERS_HEADER = Object.freeze([
  'Provincia', 'Comune', 'Sezione', 'Foglio', 'Particella', 'Sub', 'Intestatario', 'Codice fiscale',
  'Diritto', 'Nascita o sede', 'Visura del',
]);

export const PROPERTIES_SHEET = 'Immobili';
export const OWNERS_SHEET = 'Intestatari';
export const CHANGES_SHEET = 'Cambiamenti';
/** The header of the changes' sheet: one row per thing changed since the search was last made. */
export const CHANGES_HEADER = Object.freeze(['Immobile', 'Cambiamento', 'Prima', 'Dopo']);
/** The column the CSV gets when its result was compared with an earlier one. */
export const CHANGE_COLUMN = 'Cambiamento';

/**
 * The export table with what changed since the same search was last made: the cell of the
 * column "Cambiamento" of each exported property and the rows of the sheet "Cambiamenti" (of
 * the whole result, the units no longer present included). A result never compared is left as
 * it is.
 * @param {{ header: any[], rows: any[][], owners: any[][] }} table
 * @param {{ changes?: object, properties?: object[] }} result
 * @param {object[]} properties the properties of the table's rows, in their order
 */
export function withChanges(table, result, properties) {
  if (!result?.changes) return table;
  const marks = new Map();
  marksFor(result.changes, result).forEach((m, i) => { if (m) marks.set(result.properties[i], m); });
  return {
    ...table,
    changeCells: properties.map((p) => changeCell(marks.get(p))),
    changes: changeRows(result.changes, result).map((r) => [r.property, r.what, r.before, r.after]),
  };
}

/**
 * The file name of an export, without its extension.
 * @param {{ mode?: string, code?: string, title?: string }|null} result
 * @returns {string}
 */
export function exportName(result) {
  if (result?.mode === 'property') return `immobile_${String(result.title ?? '')}`;
  return `immobili_${String(result?.code ?? '')}`;
}

/**
 * The sheets of the workbook: the properties, and the owners only when at least one is known.
 * @param {{ header: any[], rows: any[][], owners: any[][] }} table
 * @returns {{ name: string, rows: any[][] }[]}
 */
export function exportSheets(table) {
  const sheets = [{ name: PROPERTIES_SHEET, rows: [[...table.header], ...table.rows.map((row) => [...row])] }];
  if (table.owners?.length) {
    sheets.push({ name: OWNERS_SHEET, rows: [[...OWNERS_HEADER], ...table.owners.map((row) => [...row])] });
  }
  if (table.changes?.length) {
    sheets.push({ name: CHANGES_SHEET, rows: [[...CHANGES_HEADER], ...table.changes.map((row) => [...row])] });
  }
  return sheets;
}

// A cell a spreadsheet would read as a formula (or whose first character it would eat).
const FORMULA_START = /^[=+\-@\t\r]/;

const DAY = /^(\d{4})-(\d{2})-(\d{2})$/;

/** A date cell of an export table: `{ date: 'YYYY-MM-DD' }`, written as a date in the workbook. */
export const isDateCell = (value) => typeof value === 'object' && value !== null && DAY.test(String(value.date));

const dateText = (day) => {
  const [, year, month, date] = DAY.exec(day);
  return `${date}/${month}/${year}`;
};

/**
 * One CSV cell: always text between double quotes, numbers the Italian way, a formula-like
 * start disarmed with an apostrophe.
 * @param {string|number|boolean|{date: string}|null|undefined} value
 * @returns {string}
 */
export function csvCell(value) {
  let text;
  if (value == null) text = '';
  else if (isDateCell(value)) text = dateText(value.date);
  else if (typeof value === 'number') text = Number.isFinite(value) ? formatAmount(value) : '';
  else text = String(value);
  if (FORMULA_START.test(text)) text = `'${text}`;
  return `"${text.replace(/"/g, '""')}"`;
}

/**
 * The whole CSV file: a byte order mark, cells separated by ";", every line ended by CR LF.
 * @param {any[][]} lines the header first
 * @returns {string}
 */
export function csvText(lines) {
  let out = '\uFEFF';
  for (const line of lines) out += `${line.map(csvCell).join(';')}\r\n`;
  return out;
}

/**
 * The CSV of an export table: the header and the properties (the owners have no place in it),
 * with the column "Cambiamento" when the result was compared with an earlier one.
 * @param {{ header: any[], rows: any[][], changeCells?: string[] }} table
 * @returns {string}
 */
export function exportCsvText(table) {
  if (!table.changeCells) return csvText([table.header, ...table.rows]);
  return csvText([
    [...table.header, CHANGE_COLUMN],
    ...table.rows.map((row, i) => [...row, table.changeCells[i] ?? '']),
  ]);
}

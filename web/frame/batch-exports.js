// What the result of a list of codes becomes when it leaves the application: a summary sheet with
// one row per code, the sheet of every property with its subject, the owners; the CSV of every
// property. Pure: the screen hands in the core's export table of the properties shown.

import { amountOf } from '../core/listing.js';
import { subjectColumn } from '../core/code-run.js';
import { csvText, exportSheets } from './exports.js';

export const SUMMARY_SHEET = 'Riepilogo';
export const SUMMARY_HEADER = Object.freeze(['Nome', 'Codice fiscale o partita IVA', 'Unità', 'Rendita totale', 'Esito']);
export const SUBJECT_HEADER = 'Intestatario';

/** "immobili_elenco_10_codici". @param {{codes?: object[]}} result */
export const batchExportName = (result) => `immobili_elenco_${(result?.codes ?? []).length}_codici`;

/**
 * One row per code, in the list's order: the name (the portal's, else the list's), the code, the
 * units found, the total rendita of its buildings and the outcome's words.
 * @param {object} result the combined result (`batchResult`)
 */
export function summaryRows(result) {
  const byCode = new Map();
  for (const p of result.properties ?? []) {
    const list = byCode.get(p.searchedCode) ?? [];
    list.push(p);
    byCode.set(p.searchedCode, list);
  }
  return (result.outcomes ?? []).map((o) => {
    const properties = byCode.get(o.code) ?? [];
    const income = properties.reduce((sum, p) => sum + (p.registry === 'F' && p.income ? amountOf(p.income) || 0 : 0), 0);
    // A count would take the workbook's amount format ("2,00"), so it is written as text; a code
    // that failed or is still to search has no figures, only its words.
    const known = o.state === 'found' || o.state === 'none';
    return [o.name || o.label || '', o.code, known ? String(o.units) : null, known ? Math.round(income * 100) / 100 : null, o.text];
  });
}

/**
 * The sheets of the workbook: the summary first, then the properties with their subject in the
 * first column, then the owners when any is known.
 * @param {{header: any[], rows: any[][], owners: any[][]}} table of `properties`, row for row
 * @param {object[]} properties
 * @param {object} result
 */
export function batchSheets(table, properties, result) {
  const withSubject = {
    ...table,
    header: [SUBJECT_HEADER, ...table.header],
    rows: table.rows.map((row, i) => [subjectColumn(properties[i]), ...row]),
  };
  return [{ name: SUMMARY_SHEET, rows: [[...SUMMARY_HEADER], ...summaryRows(result)] }, ...exportSheets(withSubject)];
}

/** The CSV of every property with its subject. */
export function batchCsvText(table, properties) {
  return csvText([[SUBJECT_HEADER, ...table.header], ...table.rows.map((row, i) => [subjectColumn(properties[i]), ...row])]);
}

/** What `export_xlsx` takes for a combined result: its file name and sheets. */
export const batchWorkbook = (table, properties, result) => ({
  name: `${batchExportName(result)}.xlsx`, sheets: batchSheets(table, properties, result),
});

/** What `export_save` takes for a combined result: its file name and the CSV. */
export const batchCsv = (table, properties, result) => ({
  name: `${batchExportName(result)}.csv`, content: batchCsvText(table, properties),
});

// What an export says of a result compared with an earlier one: the CSV's column
// "Cambiamento" beside each row exported, the workbook's sheet "Cambiamenti" of the whole result.

import test from 'node:test';
import assert from 'node:assert/strict';
import { exportCsvText, exportSheets, withChanges, CHANGES_HEADER } from '../../../web/frame/exports.js';
import { compareResults } from '../../../web/core/changes.js';

const unit = (sub, extra = {}) => ({
  registry: 'F', provinceCode: 'MI', municipality: 'MILANO', section: '', sheet: '261', parcel: '92', sub, income: '1.022,58', ...extra,
});
const result = (properties, at) => ({ mode: 'property', query: {}, subjects: [], properties, at });
const table = (properties) => ({ header: ['Sub'], rows: properties.map((p) => [p.sub]), owners: [] });

const earlier = result([unit('1'), unit('2'), unit('3')], '2026-11-12T09:00:00Z');
const newer = result([unit('1'), unit('2', { income: '1.100,00' }), unit('4')], '2026-12-04T09:00:00Z');
newer.changes = compareResults(earlier, newer);

test('a result never compared is exported as before: no column, no sheet', () => {
  const plain = result([unit('1')], '2026-12-04T09:00:00Z');
  const t = withChanges(table(plain.properties), plain, plain.properties);
  assert.equal(exportCsvText(t), '\uFEFF"Sub"\r\n"1"\r\n');
  assert.deepEqual(exportSheets(t).map((s) => s.name), ['Immobili']);
});

test('the CSV says beside each row exported what changed, in the order of the rows given', () => {
  const rows = [newer.properties[2], newer.properties[1], newer.properties[0]];
  const text = exportCsvText(withChanges(table(rows), newer, rows));
  assert.equal(text, '\uFEFF"Sub";"Cambiamento"\r\n"4";"Nuova"\r\n"2";"Cambiata: Rendita: € 1.022,58 → € 1.100,00"\r\n"1";""\r\n');
});

test('the sheet "Cambiamenti" lists every change of the result, the units gone too, whatever rows were exported', () => {
  const sheets = exportSheets(withChanges(table([newer.properties[0]]), newer, [newer.properties[0]]));
  assert.deepEqual(sheets.map((s) => s.name), ['Immobili', 'Cambiamenti']);
  assert.deepEqual(sheets[1].rows, [
    [...CHANGES_HEADER],
    ['MILANO (MI) fg. 261 part. 92 sub. 2', 'Rendita', '€ 1.022,58', '€ 1.100,00'],
    ['MILANO (MI) fg. 261 part. 92 sub. 4', 'Unità nuova', '', ''],
    ['MILANO (MI) fg. 261 part. 92 sub. 3', 'Non più presente', '', ''],
  ]);
});

test('a result compared with nothing changed gets the empty column and no sheet', () => {
  const again = result([unit('1')], '2026-12-05T09:00:00Z');
  again.changes = compareResults(result([unit('1')], '2026-12-04T09:00:00Z'), again);
  const t = withChanges(table(again.properties), again, again.properties);
  assert.equal(exportCsvText(t), '\uFEFF"Sub";"Cambiamento"\r\n"1";""\r\n');
  assert.deepEqual(exportSheets(t).map((s) => s.name), ['Immobili']);
});

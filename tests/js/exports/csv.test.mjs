// The files an export writes: CSV cells that no spreadsheet runs as formulas, Italian amounts,
// the byte order mark and CR LF lines; the workbook's sheets and the file names.

import test from 'node:test';
import assert from 'node:assert/strict';
import { csvCell, csvText, exportCsvText, exportName, exportSheets, OWNERS_HEADER } from '../../../web/frame/exports.js';
import { createCore } from '../../../web/core/core.js';
import { dateOnly, dateCell } from '../../../web/frame/view.js';

test('a CSV cell is quoted text, disarmed when a spreadsheet would read a formula', () => {
  const cases = [
    ['plain', 'VIA ROMA', '"VIA ROMA"'],
    ['equals', '=SUM(A1:A9)', '"\'=SUM(A1:A9)"'],
    ['plus', '+39 02', '"\'+39 02"'],
    ['minus', '-1', '"\'-1"'],
    ['at', '@cmd', '"\'@cmd"'],
    ['tab', '\tx', '"\'\tx"'],
    ['carriage return', '\rx', '"\'\rx"'],
    ['sign inside only', 'A-1=2', '"A-1=2"'],
    ['double quotes doubled', 'VIA "LA FONTE"', '"VIA ""LA FONTE"""'],
    ['formula with quotes', '=HYPERLINK("x")', '"\'=HYPERLINK(""x"")"'],
    ['semicolon stays inside the quotes', 'a;b', '"a;b"'],
    ['amount with decimal comma', 1234.5, '"1.234,50"'],
    ['small amount', 93.38, '"93,38"'],
    ['zero is a number, not a missing value', 0, '"0,00"'],
    ['missing (empty)', '', '""'],
    ['missing (null)', null, '""'],
    ['missing (undefined)', undefined, '""'],
  ];
  for (const [name, value, expected] of cases) assert.equal(csvCell(value), expected, name);
});

test('a CSV file starts with the byte order mark, separates by ";" and ends every line with CR LF', () => {
  const text = csvText([['Catasto', 'Rendita'], ['Fabbricati', 1022.58], ['Terreni', '']]);
  assert.equal(text, '\uFEFF"Catasto";"Rendita"\r\n"Fabbricati";"1.022,58"\r\n"Terreni";""\r\n');
  assert.equal(text.charCodeAt(0), 0xfeff);
  assert.ok(text.endsWith('\r\n'));
  assert.equal(text.split('\n').filter((line) => line && !line.endsWith('\r')).length, 0);
});

test('the file name says the code of a subject or the title of a parcel', () => {
  assert.equal(exportName({ mode: 'subject', code: 'BRNDAA80A41F205K' }), 'immobili_BRNDAA80A41F205K');
  assert.equal(exportName({ mode: 'property', title: 'MILANO (MI) fg. 100 part. 20' }),
    'immobile_MILANO (MI) fg. 100 part. 20');
});

function coreWith(visure = []) {
  const core = createCore({
    shell: { invoke: async () => null, listen: () => () => {} },
    kv: { get: (name, fallback) => fallback, set: () => {} },
    readPdf: async () => ({}),
  });
  core.state.history.visure = visure;
  return core;
}

const unit = (over) => ({
  registry: 'F', provinceCode: 'MI', provinceName: 'MILANO', municipality: 'MILANO', section: '', sheet: '261',
  parcel: '92', sub: '7', address: 'MILANO(MI) VIA "DEI" GELSI n. 12', zone: '1', category: 'A/2', class: '4',
  size: '5,5 vani', income: '1.022,58', ownership: "Proprieta' per 1/2", subjectName: '', ...over,
});

test('the CSV of an export table: amounts the Italian way, a partial unit\'s amounts empty, no owners', () => {
  const core = coreWith([{
    id: '1', key: 'F|MI|MILANO||261|92|7', kind: 'current', at: '2026-12-04T10:00:00.000Z', label: 'x',
    owners: [{ name: 'BRUNELLI ADA', code: 'BRNDAA80A41F205K', right: "Proprieta' per 1/2", birth: 'MILANO' }],
    deeds: [], incomplete: false,
  }]);
  const table = core.exportTable([unit(), unit({ sub: '3', partial: true, income: '', category: '-' })], dateOnly);
  const lines = exportCsvText(table).slice(1).split('\r\n');
  assert.equal(lines.length, 4, 'header, two rows, the empty text after the last line end');
  assert.equal(lines[3], '');
  const header = lines[0].split(';');
  assert.equal(header.length, 22);
  const first = lines[1].split(';');
  assert.equal(first[header.indexOf('"Rendita"')], '"1.022,58"');
  assert.equal(first[header.indexOf('"Indirizzo"')], '"VIA ""DEI"" GELSI n. 12"');
  assert.equal(first[header.indexOf('"Titolarità"')], '"Proprietà per 1/2"');
  const second = lines[2].split(';');
  assert.equal(second[header.indexOf('"Rendita"')], '""', 'a partial unit\'s amount is empty, not zero');
  assert.equal(second[header.indexOf('"Categoria"')], '"\'-"');
  assert.equal(exportCsvText(table).includes('Nascita o sede'), false, 'the CSV has no owners\' header');
});

test('the workbook has "Intestatari" only when an exported property has owners read', () => {
  const withOwners = coreWith([{
    id: '1', key: 'F|MI|MILANO||261|92|7', kind: 'current', at: '2026-12-04T10:00:00.000Z', label: 'x',
    owners: [{ name: 'BRUNELLI ADA', code: 'BRNDAA80A41F205K', right: "Proprieta' per 1/2", birth: 'MILANO' }],
    deeds: [], incomplete: false,
  }]);
  const sheets = exportSheets(withOwners.exportTable([unit()], dateOnly));
  assert.deepEqual(sheets.map((s) => s.name), ['Immobili', 'Intestatari']);
  assert.deepEqual(sheets[1].rows[0], [...OWNERS_HEADER]);
  assert.equal(sheets[1].rows.length, 2);
  assert.equal(sheets[0].rows[1][14], 1022.58, 'amounts stay numbers in the workbook');

  const without = exportSheets(coreWith([]).exportTable([unit()], dateOnly));
  assert.deepEqual(without.map((s) => s.name), ['Immobili']);
  assert.equal(without[0].rows.length, 2);
});

test('the day of a visura is a date cell: a real date in the workbook, 04/12/2026 in the CSV', () => {
  const core = coreWith([{
    id: '1', key: 'F|MI|MILANO||261|92|7', kind: 'current', at: '2026-12-04T10:00:00.000Z', label: 'x',
    owners: [{ name: 'BRUNELLI ADA', code: 'BRNDAA80A41F205K', right: "Proprieta' per 1/2", birth: 'MILANO' }],
    deeds: [], incomplete: false,
  }]);
  const table = core.exportTable([unit(), unit({ sub: '3' })], dateCell);
  const visura = table.header.indexOf('Visura');
  assert.deepEqual(table.rows.map((row) => row[visura]), [{ date: '2026-12-04' }, 'non richiesta']);
  const [properties, owners] = exportSheets(table);
  assert.deepEqual(properties.rows[1][visura], { date: '2026-12-04' });
  assert.deepEqual(owners.rows[1].at(-1), { date: '2026-12-04' });
  const lines = exportCsvText(table).slice(1).split('\r\n').map((line) => line.split(';'));
  assert.deepEqual(lines.slice(1, 3).map((cells) => cells[visura]), ['"04/12/2026"', '"non richiesta"']);
  const cases = [[{ date: '2026-12-28' }, '"28/12/2026"'], [dateCell('nope'), '""']];
  for (const [value, expected] of cases) assert.equal(csvCell(value), expected, JSON.stringify(value));
});

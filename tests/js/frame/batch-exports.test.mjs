import test from 'node:test';
import assert from 'node:assert/strict';
import { summaryRows, batchSheets, batchCsvText, batchExportName, SUMMARY_HEADER } from '../../../web/frame/batch-exports.js';
import { newBatch, batchResult } from '../../../web/core/code-run.js';

const BUILDING = { registry: 'F', provinceCode: 'RM', municipality: 'ROMA', sheet: '10', parcel: '101', sub: '1', subjectId: '1' };
const LAND = { registry: 'T', provinceCode: 'RM', municipality: 'ROMA', sheet: '20', parcel: '5', sub: '', subjectId: '1', landIncome: '93,38' };

function result() {
  const batch = newBatch({ codes: ['RSSMRA80A01H501U', 'QWRTYP85M41F205H', 'ZXCVBN72C15L219F', '12345678903'].map((code) => ({ code, label: code === '12345678903' ? 'Alfa Srl' : '' })) });
  const found = (code, name, properties) => ({ state: 'found', units: properties.length, at: batch.at, subjects: [{ id: '1', name, code }], properties });
  batch.outcomes.RSSMRA80A01H501U = found('RSSMRA80A01H501U', 'ROSSI MARIO', [
    { ...BUILDING, income: '1.000,00' }, { ...BUILDING, sub: '2', income: '250,55' }, LAND,
  ]);
  batch.outcomes.QWRTYP85M41F205H = { state: 'none', units: 0, at: batch.at, subjects: [], properties: [] };
  batch.outcomes.ZXCVBN72C15L219F = { state: 'failed', units: 0, words: 'Il sito dell’Agenzia non ha risposto in tempo. Riprova tra poco.', at: batch.at };
  return batchResult(batch);
}

test('the summary has one row per code in the list’s order: name, code, units, rendita of the buildings, outcome', () => {
  assert.deepEqual(summaryRows(result()), [
    ['ROSSI MARIO', 'RSSMRA80A01H501U', '3', 1250.55, '3 unità trovate'],
    ['', 'QWRTYP85M41F205H', '0', 0, 'Nessun immobile intestato'],
    ['', 'ZXCVBN72C15L219F', null, null, 'Il sito dell’Agenzia non ha risposto in tempo. Riprova tra poco.'],
    ['Alfa Srl', '12345678903', null, null, 'In attesa'],
  ]);
});

test('the workbook starts with the summary, then every property with its subject first; the CSV too', () => {
  const combined = result();
  const table = { header: ['Catasto', 'Foglio'], rows: combined.properties.map((p) => [p.registry, p.sheet]), owners: [] };
  const sheets = batchSheets(table, combined.properties, combined);
  assert.deepEqual(sheets.map((s) => s.name), ['Riepilogo', 'Immobili']);
  assert.deepEqual(sheets[0].rows[0], [...SUMMARY_HEADER]);
  assert.deepEqual(sheets[1].rows.slice(0, 2), [['Intestatario', 'Catasto', 'Foglio'], ['ROSSI MARIO (RSSMRA80A01H501U)', 'F', '10']]);
  const csv = batchCsvText(table, combined.properties).slice(1).split('\r\n');
  assert.equal(csv[0], '"Intestatario";"Catasto";"Foglio"');
  assert.equal(csv[3], '"ROSSI MARIO (RSSMRA80A01H501U)";"T";"20"');
  assert.equal(batchExportName(combined), 'immobili_elenco_4_codici');
});

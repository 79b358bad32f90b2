// The agency's apostrophes read as accents wherever its words leave the application: the view of
// a visura (the panel), the export table, its workbook sheets and its CSV.

import test from 'node:test';
import assert from 'node:assert/strict';
import { createCore } from '../../../web/core/core.js';
import { archiveView, dateCell } from '../../../web/frame/view.js';
import { exportCsvText, exportSheets } from '../../../web/frame/exports.js';

const WORDS = [
  ["Servitu' di passaggio", 'Servitù di passaggio'],
  ["Proprieta' per 1/1", 'Proprietà per 1/1'],
  ["Nuda proprieta' per 1/2", 'Nuda proprietà per 1/2'],
  ["PROPRIETA' SUPERFICIARIA per 1/3", 'PROPRIETÀ SUPERFICIARIA per 1/3'],
  ["Usufrutto con diritto di accrescimento per 1/2", 'Usufrutto con diritto di accrescimento per 1/2'],
];

function coreWith(visure) {
  const core = createCore({
    shell: { invoke: async () => null, listen: () => () => {} },
    kv: { get: (name, fallback) => fallback, set: () => {} },
    readPdf: async () => ({}),
  });
  core.state.history.visure = visure;
  return core;
}

test('every word of the agency with an apostrophe reads with its accent in the view and the exports', () => {
  for (const [agency, ours] of WORDS) {
    const visura = {
      id: '1', key: 'F|MI|MILANO||261|92|7', kind: 'current', at: '2026-12-28T10:00:00.000Z', label: 'x',
      owners: [{ name: 'BRUNELLI ADA', code: 'BRNDAA80A41F205K', right: agency, birth: 'MILANO' }],
      deeds: [], incomplete: false,
    };
    const property = {
      registry: 'F', provinceCode: 'MI', municipality: 'MILANO', section: '', sheet: '261', parcel: '92', sub: '7',
      address: 'VIA DEI GELSI n. 12', category: 'A/2', income: '1.022,58', ownership: agency,
    };
    assert.equal(archiveView({ visure: [visura] }).visure[0].owners[0].right, ours, `panel: ${agency}`);

    const table = coreWith([visura]).exportTable([property], dateCell);
    const row = Object.fromEntries(table.header.map((name, i) => [name, table.rows[0][i]]));
    assert.equal(row['Titolarità'], ours, `export: ${agency}`);
    assert.equal(row.Intestatari, `BRUNELLI ADA (BRNDAA80A41F205K) ${ours}`, `export owners: ${agency}`);
    const [, owners] = exportSheets(table);
    assert.equal(owners.rows[1][8], ours, `workbook: ${agency}`);
    const csv = exportCsvText(table);
    assert.ok(csv.includes(`"${ours}"`), `CSV: ${agency}`);
    if (agency !== ours) assert.equal(csv.includes(agency), false, `CSV keeps no apostrophe: ${agency}`);
  }
});

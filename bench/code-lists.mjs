// Figures of the pure modules behind lists of codes and changes, without the portal:
// (a) the run's own cost per code (keeping the whole batch as JSON after every code, as the data
//     file is written), for runs of 50 and 200 codes of 20 units each, with an instant search;
// (b) reading a list of 1000 codes from a CSV and from a workbook;
// (c) comparing two results of 2000 units.
// Run: node bench/code-lists.mjs

import { performance } from 'node:perf_hooks';
import readXlsxFile from 'read-excel-file/universal';
import writeXlsxFile from 'write-excel-file/node';
import { createRun, newBatch } from '../web/core/code-run.js';
import { readListFile } from '../web/core/code-list.js';
import { compareResults } from '../web/core/changes.js';

const UNIT = {
  registry: 'F', provinceCode: 'MI', provinceName: 'MILANO', municipality: 'MILANO', section: '', sheet: '261',
  parcel: '92', category: 'A/2', class: '3', size: '5,5 vani', income: '1.022,58',
  address: 'MILANO(MI) VIA DEI GELSI n. 12 piano: 2', ownership: "Proprieta' per 1/1", subjectId: '1',
};
const code = (i) => String(10000000000 + i * 7);
const units = (n, shift = 0) => Array.from({ length: n }, (_, i) => ({ ...UNIT, parcel: String(92 + Math.floor(i / 50)), sub: String(i % 50), income: `${1000 + i + shift},58` }));

async function runFigure(count) {
  let written = 0;
  const store = { write: async (batch) => { written += JSON.stringify(batch).length; } };
  const batch = newBatch({ codes: Array.from({ length: count }, (_, i) => ({ code: code(i) })), pause: 0 });
  const answer = { subjects: [{ id: '1', name: 'ROSSI MARIO', code: 'X' }], properties: units(20) };
  const run = createRun({ batch, search: async () => structuredClone(answer), store, sleep: async () => {}, now: () => new Date() });
  const started = performance.now();
  await run.start();
  await run.saved();
  const ms = performance.now() - started;
  console.log(`(a) run of ${count} codes: ${(ms / count).toFixed(2)} ms per code of its own, ${(written / 1024 / 1024).toFixed(1)} MB written in all, last file ${(JSON.stringify(batch).length / 1024).toFixed(0)} KB`);
}

async function timed(label, work, runs = 5) {
  const times = [];
  for (let i = 0; i < runs; i += 1) {
    const t = performance.now();
    await work();
    times.push(performance.now() - t);
  }
  times.sort((a, b) => a - b);
  console.log(`${label}: median ${times[Math.floor(runs / 2)].toFixed(1)} ms of ${runs}`);
}

await runFigure(50);
await runFigure(200);

const rows = Array.from({ length: 1000 }, (_, i) => [`COGNOME${i}`, `Nome${i}`, code(i)]);
const csv = new TextEncoder().encode(['Cognome;Nome;Codice fiscale', ...rows.map((r) => r.join(';'))].join('\r\n'));
const book = new Uint8Array(await writeXlsxFile([['Cognome', 'Nome', 'Codice fiscale'], ...rows].map((r) => r.map((value) => ({ value })))).toBuffer());
await timed('(b) CSV of 1000 codes', () => readListFile({ name: 'a.csv', bytes: csv }));
await timed('(b) workbook of 1000 codes', () => readListFile({ name: 'a.xlsx', bytes: book }, { readWorkbook: readXlsxFile }));

const earlier = { properties: units(2000), subjects: [{ id: '1', name: 'ROSSI MARIO', code: 'X' }], at: '2026-11-12T12:00:00Z' };
const newer = { properties: units(2000, 1), subjects: earlier.subjects, at: '2026-12-30T12:00:00Z' };
await timed('(c) comparing two results of 2000 units, every rendita changed', () => compareResults(earlier, newer));

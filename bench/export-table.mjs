// exportTable of 1,000 properties, each with a current visura in the history: prints ms.
import { createCore } from '../web/core/core.js';
import { propertyKey } from '../web/core/listing.js';
import { dateOnly } from '../web/frame/view.js';

const COUNT = 1000;
const ROUNDS = 20;

const properties = Array.from({ length: COUNT }, (_, i) => ({
  registry: i % 4 ? 'F' : 'T', provinceCode: 'MI', provinceName: 'MILANO', municipality: 'MILANO', section: '',
  sheet: String(100 + (i % 50)), parcel: String(i), sub: i % 4 ? String(i % 30) : '',
  address: `MILANO(MI) VIA DEI GELSI n. ${i}`, zone: '1', category: 'A/2', class: '3', size: '5 vani',
  income: '1.022,58', quality: 'SEMINATIVO', area: '12050', landIncome: '93,38', farmIncome: '49,79',
  ownership: "Proprieta' per 1/2", subjectName: 'BRUNELLI ADA', partial: i % 10 === 0,
}));
const visure = properties.map((p, i) => ({
  id: String(8400000 + i), key: propertyKey(p), kind: 'current', at: new Date(Date.UTC(2026, 0, 1) + i * 60000).toISOString(),
  label: '', property: {}, incomplete: i % 7 === 0,
  owners: [
    { name: 'BRUNELLI ADA', code: 'BRNDAA80A41F205K', right: "Proprieta' per 1/2", birth: 'MILANO (MI), 01/01/1980' },
    { name: 'ORTI DEL BRENTA S.R.L.', code: '', right: "Proprieta' per 1/2", birth: 'PADOVA (PD)' },
  ],
  deeds: ["Atto del 07/04/2005 Pubblico ufficiale ROSSETTI LUCA Sede MILANO (MI) Repertorio n. 2023 - COMPRAVENDITA"],
})).reverse();

const files = { 'visure.json': JSON.stringify(visure) };
const shell = {
  invoke: async (command, args) => (command === 'data_read' ? files[args.name] ?? null : command === 'session_state' ? 'login' : null),
  listen: () => () => {},
};
const core = createCore({ shell, kv: { get: (n, f) => f, set: () => false }, readPdf: async () => null, warn: () => {} });
await core.start();

core.exportTable(properties, dateOnly);
const times = [];
let table;
for (let r = 0; r < ROUNDS; r += 1) {
  const start = performance.now();
  table = core.exportTable(properties, dateOnly);
  times.push(performance.now() - start);
}
times.sort((a, b) => a - b);
console.log(`exportTable of ${COUNT} properties (${table.rows.length} rows, ${table.owners.length} owner rows): ` +
  `median ${times[ROUNDS >> 1].toFixed(1)} ms, best ${times[0].toFixed(1)} ms over ${ROUNDS} rounds`);
console.log(['FIGURE', `exportTable of ${COUNT} properties`, times[ROUNDS >> 1].toFixed(1), 'ms', '—', '—'].join('\t'));

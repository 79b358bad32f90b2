// How long the archive's search takes for every keystroke over 1,000 visure and 30 searches.
// Usage: node bench/archive-filter.mjs
import { performance } from 'node:perf_hooks';
import { archiveFilter, archiveView } from '../web/frame/view.js';
import { propertyKey } from '../web/core/listing.js';
import { propertyLabel } from '../web/core/core.js';

const TOWNS = [['MILANO', 'MI'], ['ROMA', 'RM'], ["CITTA' DI CASTELLO", 'PG'], ['PADOVA', 'PD'], ['NAPOLI', 'NA'], ['FORLI\'', 'FO']];
const SURNAMES = ['QWERTY', 'ASDFGH', 'ZXCVBN', 'POIUYT', 'LKJHGF', 'MNBVCX'];
const NAMES = ['ANNA', 'LUCA', 'MARTA', 'PAOLO', 'SARA', 'GINO'];
const KINDS = ['current', 'current', 'historySummary', 'historyFull', 'map'];
const DEED = 'Atto del 07/04/2005 Pubblico ufficiale ZETA PAOLO Sede MILANO (MI) Repertorio n. 2023 - COMPRAVENDITA Nota presentata con Modello Unico in atti dal 12/04/2005';

const pick = (list, i) => list[i % list.length];
const day = (i) => new Date(Date.UTC(2026, i % 12, 1 + (i % 28), 9, 30)).toISOString();

function property(i) {
  const [municipality, provinceCode] = pick(TOWNS, i);
  return { registry: i % 7 ? 'F' : 'T', provinceCode, municipality, section: '', sheet: String(1 + (i % 300)),
    parcel: String(1 + ((i * 7) % 900)), sub: i % 7 ? String(1 + (i % 40)) : '', address: `${municipality}(${provinceCode}) VIA ROMA n. ${i}`,
    category: 'A/2', income: '512,30' };
}

const visure = Array.from({ length: 1000 }, (_, i) => {
  const p = property(i);
  return {
    id: `T${100000 + i}`, key: propertyKey(p), kind: pick(KINDS, i), at: day(i), label: propertyLabel(p), property: p,
    owners: [0, 1, 2].slice(0, 1 + (i % 3)).map((n) => ({
      name: `${pick(SURNAMES, i + n)} ${pick(NAMES, i * 3 + n)}`, code: `QWRNNA80A41F20${n}X`, right: "Proprieta' per 1/2", birth: '',
    })),
    deeds: [DEED],
    incomplete: false,
  };
});

const searches = Array.from({ length: 30 }, (_, i) => {
  const properties = Array.from({ length: 5 + (i % 10) }, (_, j) => property(i * 31 + j));
  return i % 2
    ? { key: `property|${i}`, label: propertyLabel(properties[0]), at: day(i), result: { mode: 'property', registries: ['F'], title: propertyLabel(properties[0]), subjects: [], properties, at: day(i) } }
    : { key: `subject|${i}`, label: `${pick(SURNAMES, i)} ${pick(NAMES, i)}`, at: day(i),
      result: { mode: 'subject', code: 'QWRNNA80A41F205X', registries: ['F', 'T'], subjects: [{ kind: 'person', name: `${pick(SURNAMES, i)} ${pick(NAMES, i)}`, code: 'QWRNNA80A41F205X' }], properties, at: day(i) } };
});

const history = { searches, visure };

// The median of several batches, so that one collection of garbage does not decide the figure.
function time(label, run, batches = 9, rounds = 20) {
  for (let i = 0; i < 10; i++) run();
  const means = [];
  for (let b = 0; b < batches; b++) {
    const start = performance.now();
    for (let i = 0; i < rounds; i++) run();
    means.push((performance.now() - start) / rounds);
  }
  const each = means.sort((x, y) => x - y)[Math.floor(batches / 2)];
  console.log(`${each.toFixed(3).padStart(8)} ms  ${label}`);
  return each;
}

const figure = (name, amount, unit, target = '—', holds = '—') =>
  console.log(['FIGURE', name, amount, unit, target, holds].join('\t'));
const QUERIES = ['m', 'mi', 'mil', 'milano', 'milano fg', 'milano fg 1', 'milano fg 12', 'citta', 'qwerty anna', 'sub 3', '10', 'storica', 'napoli part 7', 'zzz'];
console.log(`archive: ${visure.length} visure, ${searches.length} searches`);
// A page that has been open a while: the code is compiled before anything is timed.
for (let i = 0; i < 30; i++) for (const q of ['', ...QUERIES]) archiveFilter(history, q);
time('archiveView (no words: the whole archive)', () => archiveView(history));
const times = QUERIES.map((q) => {
  const hits = archiveFilter(history, q);
  return time(`"${q}" → ${hits.searches.length} searches, ${hits.visure.length} visure`, () => archiveFilter(history, q));
});
console.log(`median per query; worst keystroke ${Math.max(...times).toFixed(3)} ms, mean ${(times.reduce((a, b) => a + b, 0) / times.length).toFixed(3)} ms (aim: under 5 ms)`);
const worst = Math.max(...times);
figure('archive filter, worst keystroke', worst.toFixed(3), 'ms', '< 5', worst < 5 ? 'yes' : 'no');

// The first keystroke on records never searched before reads every record's words once.
const fresh = () => ({ searches, visure: visure.map((record) => ({ ...record })) });
const copies = Array.from({ length: 20 }, fresh);
let start = performance.now();
for (const copy of copies) archiveFilter(copy, 'zzz');
const firstKeystroke = (performance.now() - start) / copies.length;
console.log(`first keystroke on an archive not searched before: ${firstKeystroke.toFixed(3)} ms`);
figure('archive filter, first keystroke on fresh records', firstKeystroke.toFixed(3), 'ms');
start = performance.now();
for (const copy of copies) archiveFilter(copy, 'zzz');
console.log(`the next keystroke on the same records: ${((performance.now() - start) / copies.length).toFixed(3)} ms`);

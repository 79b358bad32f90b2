// How long reading a typed search takes on the whole list of municipalities, per keystroke.
// Usage: node bench/query.mjs
import { readFileSync } from 'node:fs';
import { performance } from 'node:perf_hooks';
import { parseQuery } from '../web/map/query.js';

const rows = JSON.parse(readFileSync(new URL('../web/data/comuni.json', import.meta.url), 'utf8'));
const comuni = rows.map(([code, name, province]) => ({ code, name, province }));

const TEXTS = [
  'Milano',
  'Roma 10',
  'Milano 100 20',
  'milano fg 100 part 20',
  'Roma sez A 100 20',
  'Castel San Pietro Terme 12 34',
  'Via Roma 10 Milano',
  'Corso Vittorio Emanuele II 15 Torino',
  'San Giorgio di Nogaro fg 3 p 12',
];

// The first call indexes the list (once for the life of the page).
let start = performance.now();
parseQuery('Milano', comuni);
console.log(`first call, indexing ${comuni.length} municipalities: ${(performance.now() - start).toFixed(2)} ms`);

const figure = (name, amount, unit, target = '—', holds = '—') =>
  console.log(['FIGURE', name, amount, unit, target, holds].join('\t'));
const ROUNDS = 2000;
let worstCall = 0;
console.log('words  ms per call  text');
for (const text of TEXTS) {
  for (let i = 0; i < 200; i++) parseQuery(text, comuni);
  start = performance.now();
  for (let i = 0; i < ROUNDS; i++) parseQuery(text, comuni);
  const each = (performance.now() - start) / ROUNDS;
  worstCall = Math.max(worstCall, each);
  console.log(`${String(text.split(/\s+/).length).padStart(5)}  ${each.toFixed(4).padStart(11)}  ${text} → ${parseQuery(text, comuni).kind}`);
}

// Every prefix of a search as it is typed, one character at a time.
const typed = 'San Giorgio di Nogaro fg 3 p 12';
start = performance.now();
for (let r = 0; r < 200; r++) for (let i = 1; i <= typed.length; i++) parseQuery(typed.slice(0, i), comuni);
const perKeystroke = (performance.now() - start) / (200 * typed.length);
console.log(`typing "${typed}": ${perKeystroke.toFixed(4)} ms per keystroke (aim: under 1 ms)`);
figure('query, worst text per call', worstCall.toFixed(4), 'ms');
figure('query per keystroke typed', perKeystroke.toFixed(4), 'ms', '< 1', perKeystroke < 1 ? 'yes' : 'no');

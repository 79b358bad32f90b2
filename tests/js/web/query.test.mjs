import test from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { normalize, parseQuery, sheetLabel, parcelChoices } from '../../../web/map/query.js';

const dataUrl = new URL('../../../web/data/comuni.json', import.meta.url);
const rows = JSON.parse(readFileSync(dataUrl, 'utf8'));
const comuni = rows.map(([code, name, province]) => ({ code, name, province }));
const officeRows = JSON.parse(readFileSync(new URL('../../../web/data/offices.json', import.meta.url), 'utf8'));

// What a query reads, with its municipalities as "Name/PR" for short.
function read(typed) {
  const q = parseQuery(typed, comuni);
  return q.comuni ? { ...q, comuni: q.comuni.map((c) => `${c.name}/${c.province}`) } : q;
}

test('the list of municipalities has the cadastre\'s shape', () => {
  assert.ok(rows.length > 7500 && rows.length < 7700, `${rows.length} rows`);
  for (const row of rows) {
    assert.equal(row.length, 3);
    assert.match(row[0], /^[A-Z]\d{3}$/);
    assert.match(row[2], /^[A-Z]{2}$/);
    assert.doesNotMatch(row[1], /['’àèéìòù]/, row[1]);
  }
  const names = rows.map((r) => r[1].toLowerCase());
  assert.deepEqual(names, [...names].sort(), 'ordered by name without regard to case');
  assert.equal(new Set(rows.map((r) => r[0])).size, rows.length, 'one row per cadastral code');
  const provinces = new Set(rows.map((r) => r[2]));
  assert.equal(provinces.size, 101);
  for (const code of ['FO', 'PS']) assert.ok(provinces.has(code), code);
  for (const code of ['TN', 'BZ', 'FC', 'PU', 'MB', 'FM', 'BT', 'SU']) assert.ok(!provinces.has(code), code);
  assert.deepEqual(rows[0], ['A001', 'Abano Terme', 'PD']);
  assert.ok(rows.some((r) => r[1] === 'Aci Sant`antonio'));
  assert.ok(rows.some((r) => r[1] === 'Aglie`'));
});

test('the offices match the provinces of the list', () => {
  assert.equal(officeRows.length, 101);
  const codes = new Set(rows.map((r) => r[2]));
  for (const office of officeRows) {
    assert.equal(office.value, `${office.name} Territorio-${office.code}`);
    assert.match(office.name, /^[A-Z` ]+$/);
    assert.ok(codes.has(office.code), office.code);
  }
  assert.equal(new Set(officeRows.map((o) => o.code)).size, 101);
  const names = officeRows.map((o) => o.name);
  assert.deepEqual(names, [...names].sort(), 'ordered character by character');
  assert.ok(officeRows.some((o) => o.value === 'AGRIGENTO Territorio-AG'));
  assert.ok(officeRows.some((o) => o.value === 'L`AQUILA Territorio-AQ'));
});

test('normalize folds accents, case and punctuation', () => {
  const cases = [
    ["Sant'Angelo", 'sant angelo'],
    ['SANT ANGELO', 'sant angelo'],
    ['Sant`angelo', 'sant angelo'],
    ['  Agliè ', 'aglie'],
    ['Calliano (TN)', 'calliano tn'],
    ['Fg.12/A', 'fg 12 a'],
    ['', ''],
    [null, ''],
  ];
  for (const [value, expected] of cases) assert.equal(normalize(value), expected, String(value));
});

test('parseQuery reads parcels, sheets and sections after a name', () => {
  const milano = ['Milano/MI'];
  const parcel = (extra) => ({ kind: 'parcel', comuni: milano, section: '', sheet: '100', annex: '', parcel: '20', ...extra });
  const cases = [
    ['Milano 100 20', parcel()],
    ['milano fg 100 part 20', parcel()],
    ['F205 100 20', parcel()],
    ['f205 foglio 0100 particella 020', parcel()],
    ['Milano (MI) 100 20', parcel()],
    ['Milano f 100 mappale 20', parcel()],
    ['Roma sez A 100 20', { kind: 'parcel', comuni: ['Roma/RM'], section: 'A', sheet: '100', annex: '', parcel: '20' }],
    ['Milano 145 a 12', parcel({ sheet: '145', annex: 'A', parcel: '12' })],
    ['Milano 145 all a 12', parcel({ sheet: '145', annex: 'A', parcel: '12' })],
    ['Milano 145m 12', parcel({ sheet: '145', annex: 'M', parcel: '12' })],
    ['Milano 145 p 12', parcel({ sheet: '145', parcel: '12' })],
    ['Milano 145 n 12', parcel({ sheet: '145', parcel: '12' })],
    ['Milano 145 x57', parcel({ sheet: '145', parcel: 'X57' })],
    ['Milano 145 part b', parcel({ sheet: '145', parcel: 'B' })],
    ['Milano 145 p', { kind: 'sheet', comuni: milano, section: '', sheet: '145', annex: 'P' }],
    ['Roma 10', { kind: 'sheet', comuni: ['Roma/RM'], section: '', sheet: '10', annex: '' }],
    ['Milano 007', { kind: 'sheet', comuni: milano, section: '', sheet: '7', annex: '' }],
    ['Aci Sant\'Antonio 3 4', { kind: 'parcel', comuni: ['Aci Sant`antonio/CT'], section: '', sheet: '3', annex: '', parcel: '4' }],
  ];
  for (const [typed, expected] of cases) assert.deepEqual(read(typed), expected, typed);
});

test('parseQuery names municipalities, by name, code or with a province', () => {
  const cases = [
    ['calliano', ['Calliano/AT']],
    ['Calliano TN', ['Calliano/AT']],
    ['Calliano (TN)', ['Calliano/AT']],
    ['Castro', ['Castro/BG', 'Castro/LE']],
    ['Castro LE', ['Castro/LE']],
    ['castro (bg)', ['Castro/BG']],
    ['Castro XX', ['Castro/BG', 'Castro/LE']],
    ['Peglio', ['Peglio/CO', 'Peglio/PS']],
    ['San Teodoro', ['San Teodoro/ME', 'San Teodoro/SS']],
    ["SANT'ANGELO LODIGIANO", ['Sant`angelo Lodigiano/LO']],
    ['aglie', ['Aglie`/TO']],
    ['H501', ['Roma/RM']],
    ['San Pietro in Gu', ['San Pietro In Gu/PD']],
  ];
  for (const [typed, names] of cases) assert.deepEqual(read(typed), { kind: 'comune', comuni: names }, typed);
});

test('parseQuery leaves addresses, and nothing typed is empty', () => {
  for (const typed of ['Via Roma 10 Milano', 'Roma sez 100', 'Milano 123456', 'Milano 100 123456', 'Milano 100 20 30',
    'Milano sez AB 1', 'Corso Buenos Aires', 'Milano 145 all', '???']) {
    assert.deepEqual(read(`  ${typed} `), { kind: 'address', text: typed }, typed);
  }
  assert.deepEqual(parseQuery('', comuni), { kind: 'empty' });
  assert.deepEqual(parseQuery('   ', comuni), { kind: 'empty' });
  assert.deepEqual(parseQuery(undefined, comuni), { kind: 'empty' });
});

test('the longest name is tried first', () => {
  // "Castel San Pietro Terme" holds "Castel San Pietro"'s words: numbers start after the whole name
  assert.deepEqual(read('Castel San Pietro Terme 12'), { kind: 'sheet', comuni: ['Castel San Pietro Terme/BO'], section: '', sheet: '12', annex: '' });
});

test('sheetLabel names a sheet and a parcel', () => {
  assert.equal(sheetLabel({ sheet: '145', annex: 'M', parcel: '12' }), 'Foglio 145, allegato M, particella 12');
  assert.equal(sheetLabel({ sheet: '10', annex: '' }), 'Foglio 10');
  assert.equal(sheetLabel({ kind: 'parcel', sheet: '3', parcel: '4', annex: '' }), 'Foglio 3, particella 4');
});

test('parcelChoices gives one choice per municipality the query may mean', () => {
  assert.deepEqual(parcelChoices(parseQuery('Castro 10', comuni)), [
    { label: 'Foglio 10', detail: 'Castro (BG)', target: { kind: 'sheet', comune: 'C337', section: '', sheet: '10', annex: '' } },
    { label: 'Foglio 10', detail: 'Castro (LE)', target: { kind: 'sheet', comune: 'M261', section: '', sheet: '10', annex: '' } },
  ]);
  assert.deepEqual(parcelChoices(parseQuery('Roma sez A 100 20', comuni)), [
    { label: 'Foglio 100, particella 20', detail: 'sezione A, Roma (RM)', target: { kind: 'parcel', comune: 'H501', section: 'A', sheet: '100', annex: '', parcel: '20' } },
  ]);
  assert.deepEqual(parcelChoices(parseQuery('Milano', comuni)), []);
  assert.deepEqual(parcelChoices(parseQuery('Via Roma 1', comuni)), []);
  assert.deepEqual(parcelChoices({ kind: 'empty' }), []);
});

test('loadComuni fetches once, and tries again after a failure', async (t) => {
  const answers = [
    { ok: false, status: 503 },
    { ok: true, status: 200, json: async () => [['F205', 'Milano', 'MI']] },
  ];
  const asked = [];
  t.mock.method(globalThis, 'fetch', async (url) => {
    asked.push(String(url));
    return answers.shift();
  });
  // a fresh copy of the module, so its one load is this test's
  const { loadComuni } = await import(`../../../web/map/query.js?load=${Date.now()}`);
  await assert.rejects(loadComuni(), { message: 'comuni: 503' });
  const first = await loadComuni();
  assert.deepEqual(first, [{ code: 'F205', name: 'Milano', province: 'MI' }]);
  assert.equal(await loadComuni(), first, 'the same answer, not fetched again');
  assert.equal(asked.length, 2);
  assert.match(asked[0], /\/data\/comuni\.json$/);
});

import test from 'node:test';
import assert from 'node:assert/strict';
import {
  SESSION_TEXT, dateTime, dateOnly, unitView, resultView, archiveView, archiveFilter, visuraName, visuraTitle, errorText, snapshot,
} from '../../../web/frame/view.js';
import { describeDeed } from '../../../web/core/deeds.js';
import { propertyKey } from '../../../web/core/listing.js';
import { propertyLabel } from '../../../web/core/core.js';

// Moments built in local time, so the expected words hold in any time zone.
const at = (y, m, d, hh = 10, mm = 0) => new Date(y, m - 1, d, hh, mm).toISOString();

const flat = (extra = {}) => ({
  registry: 'F', provinceCode: 'MI', provinceName: 'MILANO', municipality: 'MILANO', section: '', sheet: '100',
  parcel: '20', sub: '3', address: 'MILANO(MI) VIA DELLE ROSE n. 4 Piano 2', category: 'A/2', class: '03',
  size: '5,5 vani', income: '1.234,50', ownership: "Proprieta' per 1/2", ...extra,
});

const field = (extra = {}) => ({
  registry: 'T', provinceCode: 'PD', provinceName: 'PADOVA', municipality: 'ABANO TERME', section: '', sheet: '7',
  parcel: '55', sub: '', quality: "SEMINATIVO ARBORATO", class: 'u', area: '40500', landIncome: '30,10',
  farmIncome: '20,00', ...extra,
});

const visura = (extra = {}) => ({
  id: 'T123456', key: propertyKey(flat()), kind: 'current', at: at(2026, 12, 16), label: 'MILANO (MI) fg. 100 part. 20 sub. 3',
  owners: [
    { name: 'QWERTY ANNA', code: 'QWRNNA80A41F205X', right: "Proprieta' per 1/2", birth: 'MILANO (MI), 01/01/1980' },
    { name: 'ASDFG LUCA (CF: SDFLCU75B02F205Y*) ', code: '', right: "Nuda proprieta'", birth: '' },
  ],
  deeds: ['Atto del 07/04/2005 Pubblico ufficiale ZETA PAOLO Sede MILANO (MI) Repertorio n. 2023 - COMPRAVENDITA'],
  incomplete: false,
  ...extra,
});

test('SESSION_TEXT says each state of the access', () => {
  assert.deepEqual({ ...SESSION_TEXT }, {
    checking: 'Verifico l’accesso…', login: 'Accesso richiesto', ready: 'Accesso attivo', unreachable: 'Il sito non risponde',
  });
});

test('dates are written the Italian way in local time', () => {
  assert.equal(dateTime(at(2026, 12, 16, 14, 5)), '16/12/2026, 14:05');
  assert.equal(dateOnly(at(2026, 12, 16, 14, 5)), '16/12/2026');
  assert.equal(dateTime(at(2027, 1, 2, 0, 0)), '02/01/2027, 00:00');
  for (const bad of ['', null, undefined, 'soon']) {
    assert.equal(dateTime(bad), '');
    assert.equal(dateOnly(bad), '');
  }
});

test('unitView of a building unit', () => {
  const view = unitView(flat(), { jobs: new Map(), visure: [] });
  assert.equal(view.key, 'F|MI|MILANO||100|20|3');
  assert.equal(view.label, 'MILANO (MI) fg. 100 part. 20 sub. 3');
  assert.equal(view.headline, 'A/2 · 5,5 vani');
  assert.equal(view.title, 'A/2');
  assert.equal(view.meaning, 'Abitazioni di tipo civile');
  assert.equal(view.chip, 'Sub. 3');
  assert.equal(view.place, 'MILANO (MI)');
  assert.equal(view.address, 'VIA DELLE ROSE n. 4 Piano 2');
  assert.equal(view.identifiers, 'Fg. 100 · part. 20 · sub. 3');
  assert.equal(view.reference, view.identifiers);
  assert.deepEqual(view.ids, [{ label: 'Foglio', value: '100' }, { label: 'Particella', value: '20' }, { label: 'Sub', value: '3' }]);
  assert.equal(view.amount, '€ 1.234,50');
  assert.deepEqual(view.facts.map(({ label, value }) => [label, value]), [['Classe', '3'], ['Consistenza', '5,5 vani'], ['Rendita', '€ 1.234,50']]);
  assert.match(view.facts[0].note, /stessa categoria/);
  assert.equal(view.partial, false);
  assert.deepEqual([view.detail, view.owners, view.map, view.visura], [null, null, null, null]);
});

test('unitView of a piece of land', () => {
  const view = unitView(field({ section: 'B' }), {}, 'property');
  assert.equal(view.headline, 'SEMINATIVO ARBORATO · 4 ha 05 are 00 ca');
  assert.equal(view.title, 'Seminativo arborato');
  assert.equal(view.chip, 'Unità');
  assert.equal(view.reference, '');
  assert.deepEqual(view.ids.map((id) => id.label), ['Sezione', 'Foglio', 'Particella']);
  assert.equal(view.amount, '€ 30,10');
  assert.deepEqual(view.facts.map(({ label, value }) => [label, value]), [
    ['Classe', 'Unica'], ['Superficie', '4 ha 05 are 00 ca'], ['Reddito dominicale', '€ 30,10'], ['Reddito agrario', '€ 20,00'],
  ]);
  assert.match(view.facts[0].note, /stessa qualità/);
  assert.equal(unitView(field({ quality: "CITTA' ORTO", sub: '2' }), {}, 'property').title, 'Città orto');
  assert.equal(unitView(field({ quality: '', area: '' }), {}).headline, 'Terreno');
  assert.equal(unitView(field({ sub: '2' }), {}, 'property').reference, 'Sub. 2');
});

test('unitView names a unit without category or size by its sub', () => {
  const cases = [
    [{ category: '', size: '', sub: '7' }, 'subject', 'Subalterno 7', 'Subalterno 7', 'Fg. 100 · part. 20 · sub. 7'],
    [{ category: '', size: '', sub: '7' }, 'property', 'Subalterno 7', 'Subalterno 7', ''],
    [{ category: '', size: '', sub: '' }, 'property', 'Unità', 'Unità', ''],
    [{ category: 'C/6', size: '', sub: '7' }, 'property', 'C/6', 'C/6', 'Sub. 7'],
    [{ category: '', size: '18 m²', sub: '7' }, 'property', '18 m²', 'Subalterno 7', ''],
  ];
  for (const [extra, mode, headline, title, reference] of cases) {
    const view = unitView(flat(extra), {}, mode);
    assert.deepEqual([view.headline, view.title, view.reference], [headline, title, reference], JSON.stringify(extra) + mode);
  }
});

test('unitView of a partial unit shows no amount and only what is known', () => {
  const view = unitView(flat({ partial: true, category: '', class: '', size: '', income: '' }), {}, 'property');
  assert.equal(view.partial, true);
  assert.equal(view.amount, '');
  assert.deepEqual(view.facts, []);
  assert.equal(unitView(flat({ partial: true }), {}).amount, '');
});

test('unitView carries the unit\'s jobs, from a Map or an object', () => {
  const key = propertyKey(flat());
  const jobs = new Map([[`${key}|current`, { state: 'error', error: 'Riprova tra poco.' }], [`${key}|map`, { state: 'queued' }]]);
  const view = unitView(flat(), { jobs });
  assert.deepEqual(view.owners, { state: 'error', error: 'Riprova tra poco.' });
  assert.deepEqual(view.map, { state: 'queued', error: null });
  assert.equal(view.detail, null);
  const asObject = unitView(flat(), { jobs: { [`${key}|detail`]: { state: 'loading' } } });
  assert.deepEqual(asObject.detail, { state: 'loading', error: null });
});

test('unitView shows the latest current visura with its owners and deeds', () => {
  const older = visura({ id: 'T1', at: at(2025, 3, 1) });
  const history = visura({ id: 'T2', kind: 'historyFull', at: at(2027, 1, 1) });
  const other = visura({ id: 'T3', key: propertyKey(flat({ sub: '4' })) });
  const view = unitView(flat(), { visure: [history, other, visura(), older] });
  assert.equal(view.visura.id, 'T123456');
  assert.equal(view.visura.kind, 'attuale');
  assert.equal(view.visura.when, '16/12/2026');
  assert.equal(view.visura.incomplete, false);
  assert.deepEqual(view.visura.owners, [
    { name: 'QWERTY ANNA', code: 'QWRNNA80A41F205X', right: 'Proprietà per 1/2' },
    { name: 'ASDFG LUCA', code: 'SDFLCU75B02F205Y', right: 'Nuda proprietà' },
  ]);
  assert.deepEqual(view.visura.deeds, [describeDeed(visura().deeds[0])]);
  assert.equal(view.visura.deeds[0].title, 'Compravendita del 07/04/2005');
});

test('an owner with a code of its own keeps the brackets in the name', () => {
  const record = visura({ owners: [{ name: 'ZETA SRL (CF 12345678903)', code: '99999999990', right: '' }] });
  assert.deepEqual(unitView(flat(), { visure: [record] }).visura.owners, [{ name: 'ZETA SRL (CF 12345678903)', code: '99999999990', right: '' }]);
  const split = visura({ owners: [{ name: 'ZETA SRL (CF 12345678903)', right: 'Proprieta\'' }] });
  assert.deepEqual(unitView(flat(), { visure: [split] }).visura.owners, [{ name: 'ZETA SRL', code: '12345678903', right: 'Proprietà' }]);
  const short = visura({ owners: [{ name: 'ZETA SRL (CF 1234567890)', code: '', right: '' }] });
  assert.equal(unitView(flat(), { visure: [short] }).visura.owners[0].name, 'ZETA SRL (CF 1234567890)', 'ten digits are no code');
});

// A parcel with four building units; one of them with its data still to be asked.
const parcelResult = (extra = {}) => ({
  mode: 'property', registries: ['F'], title: 'MILANO (MI) fg. 100 part. 20', subjects: [], suppressed: 0, at: at(2026, 12, 16, 9, 30),
  properties: [
    flat({ sub: '3', address: 'MILANO(MI) VIA DELLE ROSE n. 4 Piano T-1', income: '500,00' }),
    flat({ sub: '10', address: 'MILANO(MI) VIA DELLE ROSE n. 4 Piano 1', income: '700,00' }),
    flat({ sub: '2', address: 'MILANO(MI) VIA DELLE ROSE n. 4 Piano 1', income: '', partial: true }),
    flat({ sub: '1', address: 'MILANO(MI) VIA DELLE ROSE n. 4', income: '0,50' }),
  ],
  ...extra,
});

const subjectResult = (extra = {}) => ({
  mode: 'subject', code: 'QWRNNA80A41F205X', registries: ['F', 'T'], at: at(2026, 12, 16),
  subjects: [{ id: '1', kind: 'person', name: 'QWERTY ANNA', birthPlace: 'MILANO (MI)', birthDate: '01/01/1980', code: 'QWRNNA80A41F205X' }],
  properties: [flat(), flat({ sub: '4', municipality: 'ROMA', provinceCode: 'RM', income: '100,00' }), field()],
  ...extra,
});

test('resultView of a parcel: floors, numbers and totals', () => {
  const view = resultView(parcelResult(), { jobs: new Map(), visure: [] });
  assert.equal(view.mode, 'property');
  assert.equal(view.title, 'MILANO (MI) fg. 100 part. 20');
  assert.equal(view.subtitle, 'Unità di questa particella');
  assert.equal(view.summary, '4 fabbricati. Rendite note per 3 di 4: apri un’unità per le altre.');
  assert.deepEqual(view.floors.map((f) => [f.name, f.units.map((u) => u.sub)]), [
    ['Piano 1', ['2', '3', '10']], ['Terra', ['3']], ['Piano non indicato', ['1']],
  ]);
  assert.equal(view.floors[0].units[0].reference, 'Sub. 2');
  assert.deepEqual(view.stats, [
    { value: '4', label: 'unità' },
    { value: '3', label: 'piani' },
    { value: '€ 1.200,50', label: 'Rendita nota per 3 di 4' },
  ]);
  assert.deepEqual(view.totals, [{ label: 'Rendita, somma parziale (3 di 4)', value: '€ 1.200,50' }]);
  assert.equal(view.units.length, 4);
  assert.equal(view.saved, '');
  assert.equal(resultView(null, {}), null);
});

test('resultView of a parcel whose units name no floor', () => {
  const properties = [flat({ sub: '1', address: 'VIA X' }), flat({ sub: '2', address: 'VIA X' })];
  const view = resultView(parcelResult({ properties }), {});
  assert.deepEqual(view.floors.map((f) => f.name), ['Piano non indicato']);
  assert.deepEqual(view.stats.slice(0, 2), [{ value: '2', label: 'unità' }, { value: '1', label: 'piano' }]);
  assert.equal(view.stats[2].label, 'rendita totale');
  assert.deepEqual(view.totals, [{ label: 'Rendita, totale', value: '€ 2.469,00' }]);
  const single = resultView(parcelResult({ properties: [flat()] }), {});
  assert.deepEqual(single.floors, []);
  assert.deepEqual(single.stats.map((s) => s.label), ['unità', 'rendita totale']);
  assert.deepEqual(single.totals, [], 'no total of a single row');
});

test('summary of a search by property', () => {
  const cases = [
    [{ properties: [], suppressed: 0 }, 'Il sito dell’Agenzia non trova immobili con questi identificativi.'],
    [{ properties: [], suppressed: 1 }, 'Nessuna unità attiva con questi identificativi. Un’unità soppressa non è mostrata.'],
    [{ properties: [], suppressed: 3 }, 'Nessuna unità attiva con questi identificativi. 3 unità soppresse non sono mostrate.'],
    [{ properties: [flat()], suppressed: 2 }, '1 fabbricato. 2 unità soppresse non sono mostrate.'],
    [{ properties: [flat({ partial: true }), flat({ partial: true, sub: '4' })], suppressed: 1 },
      '2 fabbricati. Un’unità soppressa non è mostrata. Apri un’unità per vederne la rendita.'],
    [{ registries: ['T'], properties: [field()] }, '1 terreno.'],
    [{ registries: ['T'], properties: [field(), field({ parcel: '56' })] }, '2 terreni.'],
  ];
  for (const [extra, expected] of cases) assert.equal(resultView(parcelResult(extra), {}).summary, expected);
});

test('summary of a search by subject', () => {
  const cases = [
    [{ registries: ['F'], properties: [flat(), flat({ sub: '4' }), flat({ provinceCode: 'RM', municipality: 'ROMA' })] }, '3 fabbricati in 2 province.'],
    [{ registries: ['F', 'T'], properties: [flat(), flat({ sub: '4' }), flat({ provinceCode: 'RM', municipality: 'ROMA' })] }, '3 fabbricati, nessun terreno in 2 province.'],
    [{ registries: ['T', 'F'], properties: [flat(), field({ provinceCode: 'MI' })] }, '1 terreno, 1 fabbricato in 1 provincia.'],
    [{ properties: [] }, 'A questo codice non risultano immobili intestati in catasto.'],
  ];
  for (const [extra, expected] of cases) assert.equal(resultView(subjectResult(extra), {}).summary, expected);
});

test('resultView of a search by subject', () => {
  const view = resultView(subjectResult({ saved: true }), { visure: [visura()] });
  assert.equal(view.title, 'QWERTY ANNA');
  assert.equal(view.subtitle, 'MILANO (MI), 01/01/1980 · QWRNNA80A41F205X');
  assert.equal(view.saved, 'Risultati salvati il 16/12/2026, 10:00');
  assert.deepEqual(view.floors, []);
  assert.deepEqual(view.stats, [
    { value: '3', label: 'immobili' },
    { value: '3', label: 'comuni' },
    { value: '€ 1.334,50', label: 'rendita totale' },
  ]);
  assert.deepEqual(view.totals, [{ label: 'Rendita, totale', value: '€ 1.334,50' }], 'one piece of land makes no total');
  assert.equal(view.units[0].reference, 'Fg. 100 · part. 20 · sub. 3');
  assert.equal(view.units[0].visura.id, 'T123456');
  const company = resultView(subjectResult({
    subjects: [{ id: '2', kind: 'company', name: 'ZETA SRL', seat: 'ROMA (RM)', code: '12345678903' }],
  }), {});
  assert.equal(company.subtitle, 'ROMA (RM) · 12345678903');
  const none = resultView(subjectResult({ subjects: [], properties: [] }), {});
  assert.deepEqual([none.title, none.subtitle], ['QWRNNA80A41F205X', '']);
  assert.deepEqual(none.stats, [{ value: '0', label: 'immobili' }, { value: '0', label: 'comuni' }]);
});

test('stats and totals of land alone', () => {
  const land = resultView(subjectResult({ registries: ['T'], properties: [field(), field({ parcel: '56', landIncome: '0,90', farmIncome: '' })] }), {});
  assert.deepEqual(land.stats, [
    { value: '2', label: 'immobili' },
    { value: '1', label: 'comune' },
    { value: '€ 31,00', label: 'reddito dominicale' },
  ]);
  assert.deepEqual(land.totals, [
    { label: 'Reddito dominicale, totale', value: '€ 31,00' },
    { label: 'Reddito agrario, totale', value: '€ 20,00' },
  ]);
  const nothing = resultView(subjectResult({ registries: ['T'], properties: [field({ landIncome: '0,00', farmIncome: '' }), field({ parcel: '9', landIncome: '', farmIncome: '' })] }), {});
  assert.deepEqual(nothing.totals, []);
  assert.equal(nothing.stats.length, 2, 'no amount shown when the sum is not above zero');
});

test('visuraName is readable and never holds a slash', () => {
  assert.equal(visuraName(visura({ label: 'MILANO (MI) fg. 100 part. 20 sub. 3' })), 'Visura attuale MILANO (MI) fg. 100 part. 20 sub. 3 del 16-12-2026');
  assert.equal(visuraName(visura({ kind: 'map', label: 'PADOVA (PD) fg. BER/5 part. 142' })), 'Visura della mappa PADOVA (PD) fg. BER-5 part. 142 del 16-12-2026');
  assert.equal(visuraName(visura({ kind: 'historySummary' })).startsWith('Visura storica sintetica '), true);
  assert.equal(visuraName(visura({ kind: 'odd' })).startsWith('Visura odd '), true);
  assert.doesNotMatch(visuraName(visura({ kind: 'a/b', label: 'x/y' })), /\//);
});

test('visuraTitle writes the date as every other date is written, 16/12/2026', () => {
  assert.equal(visuraTitle(visura({ label: 'MILANO (MI) fg. 100 part. 20 sub. 3' })), 'Visura attuale MILANO (MI) fg. 100 part. 20 sub. 3 del 16/12/2026');
  assert.equal(visuraTitle(visura({ kind: 'map', label: 'PADOVA (PD) fg. BER/5 part. 142' })), 'Visura della mappa PADOVA (PD) fg. BER/5 part. 142 del 16/12/2026');
});

test('archiveView lists searches and visure', () => {
  const searches = [
    { key: 'property|MILANO Territorio-MI|F205|F||100|20|', label: 'MILANO (MI) fg. 100 part. 20', at: at(2026, 12, 16), result: parcelResult() },
    { key: 'subject|QWRNNA80A41F205X|F,T', label: '', at: at(2026, 12, 15), result: subjectResult({ properties: [flat()] }) },
  ];
  const view = archiveView({ searches, visure: [visura()] });
  assert.deepEqual(view.searches, [
    { index: 0, mode: 'property', title: 'MILANO (MI) fg. 100 part. 20', detail: 'Immobile · 4 unità · 16/12/2026' },
    { index: 1, mode: 'subject', title: 'QWRNNA80A41F205X', detail: 'Persona o società · 1 immobile · 15/12/2026' },
  ]);
  const [record] = view.visure;
  assert.equal(record.name, 'Visura attuale MILANO (MI) fg. 100 part. 20 sub. 3 del 16-12-2026');
  assert.equal(record.label, 'MILANO (MI) fg. 100 part. 20 sub. 3');
  assert.deepEqual(Object.keys(record).sort(), ['deeds', 'id', 'incomplete', 'kind', 'label', 'name', 'owners', 'when']);
  assert.deepEqual(archiveView({}), { searches: [], visure: [] });
});

// An archive for the search: visure of sheet 12, sheet 120 and of parcel 12 on sheet 5.
function archive() {
  const on = (extra) => {
    const p = flat({ municipality: "CITTA' DI CASTELLO", provinceCode: 'PG', ...extra });
    return visura({ id: extra.id, key: propertyKey(p), label: propertyLabel(p), at: at(2026, 11, 3) });
  };
  return {
    searches: [
      { key: 's1', label: 'MILANO (MI) fg. 100 part. 20', at: at(2026, 11, 3), result: parcelResult() },
      { key: 's2', label: 'QWERTY ANNA', at: at(2026, 11, 4), result: subjectResult() },
    ],
    visure: [
      on({ id: 'sheet12', sheet: '12', parcel: '7', sub: '' }),
      on({ id: 'sheet120', sheet: '120', parcel: '8', sub: '1' }),
      on({ id: 'parcel12', sheet: '5', parcel: '12', sub: '2' }),
      on({ id: 'parcel100', sheet: '6', parcel: '100', sub: '' }),
      on({ id: 'parcel210', sheet: '6', parcel: '210', sub: '' }),
      { ...visura({ id: 'map', kind: 'map', key: propertyKey(field()), label: 'ABANO TERME (PD) fg. 7 part. 55' }), owners: [] },
    ],
  };
}

test('archiveFilter finds by place words, numbers and accents', () => {
  const found = (query) => {
    const view = archiveFilter(archive(), query);
    return [...view.searches.map((s) => `#${s.index}`), ...view.visure.map((v) => v.id)];
  };
  const cases = [
    ['fg 12', ['sheet12', 'sheet120']],
    ['fg. 12', ['sheet12', 'sheet120']],
    ['foglio 12', ['sheet12', 'sheet120']],
    ['part 12', ['parcel12']],
    ['mappale 12', ['parcel12']],
    ['sub 1', ['#0', 'sheet120']],
    ['10', ['#0', '#1', 'parcel100']], // the searches hold sheet 100; parcel 210 stays out
    ['210', ['parcel210']],
    ['citta', ['sheet12', 'sheet120', 'parcel12', 'parcel100', 'parcel210']],
    ['Città castello fg 5', ['parcel12']],
    ['CITTA\'', ['sheet12', 'sheet120', 'parcel12', 'parcel100', 'parcel210']],
    ['mappa abano', ['map']],
    ['qwerty', ['#1', 'sheet12', 'sheet120', 'parcel12', 'parcel100', 'parcel210']],
    ['sdflcu75b02f205y', ['sheet12', 'sheet120', 'parcel12', 'parcel100', 'parcel210']],
    ['persona', ['#1']],
    ['immobile milano', ['#0']],
    ['04/11/2026', ['#1']],
    ['04-11-2026', ['#1']],
    ['qwrnna80a41f205x abano', ['#1']],
    ['napoli', []],
  ];
  for (const [query, expected] of cases) assert.deepEqual(found(query), expected, `"${query}"`);
});

test('archiveFilter without words is the whole archive, indexes kept when filtered', () => {
  const history = archive();
  assert.deepEqual(archiveFilter(history, '  '), archiveView(history));
  assert.deepEqual(archiveFilter(history, 'qwerty anna').searches, [archiveView(history).searches[1]]);
  assert.deepEqual(archiveFilter(history, 'fg 12').visure, archiveView(history).visure.slice(0, 2));
  assert.deepEqual(archiveFilter({}, 'x'), { searches: [], visure: [] });
});

test('errorText gives the user\'s words for a failure', () => {
  const cases = [
    ['Già detto.', 'Già detto.'],
    [{ code: 'PORTAL_MESSAGE', message: 'Utente BLOCCATO per oggi' }, 'L’Agenzia ha sospeso le tue visure fino a mezzanotte per troppe ricerche. Mappa e rendite funzionano lo stesso.'],
    [{ code: 'PORTAL_MESSAGE', message: 'Servizio non disponibile' }, 'Il sito dell’Agenzia risponde: «Servizio non disponibile»'],
    [{ code: 'PORTAL_MESSAGE', message: '' }, 'Qualcosa non ha funzionato sul sito dell’Agenzia. Riprova tra poco.'],
    [{ code: 'TIMEOUT', message: 'x' }, 'Il sito dell’Agenzia non ha risposto in tempo. Riprova tra poco.'],
    [{ code: 'SESSION' }, 'L’accesso è scaduto. Accedi di nuovo e ripeti la ricerca.'],
    [{ code: 'WHATEVER' }, 'Qualcosa non ha funzionato sul sito dell’Agenzia. Riprova tra poco.'],
    [{ code: 'toString' }, 'Qualcosa non ha funzionato sul sito dell’Agenzia. Riprova tra poco.'],
    [null, 'Qualcosa non ha funzionato sul sito dell’Agenzia. Riprova tra poco.'],
  ];
  for (const [error, expected] of cases) assert.equal(errorText(error), expected, JSON.stringify(error));
});

function fakeCore(state, { saved = true, block = 'Utente bloccato' } = {}) {
  return { state, savedAccess: () => saved, blockedMessage: () => block };
}

test('snapshot gives the whole state in words', () => {
  const state = {
    session: 'ready', expired: false, account: 'QWRNNA80A41F205X',
    credentials: { username: 'QWRNNA80A41F205X', rejected: false },
    results: { subject: subjectResult(), property: null },
    failures: { subject: null, property: { criteria: {}, error: { code: 'TIMEOUT' }, previous: parcelResult() } },
    jobs: new Map(), queue: { stop: false, done: 2, total: 5 }, busy: true, searching: 'subject',
    history: archive(),
  };
  const view = snapshot(fakeCore(state));
  assert.equal(view.session, 'ready');
  assert.equal(view.sessionText, 'Accesso attivo');
  assert.equal(view.username, 'QWRNNA80A41F205X');
  assert.equal(view.rejected, false);
  assert.equal(view.savedAccess, true);
  assert.equal(view.blocked, 'Utente bloccato');
  assert.equal(view.busy, true);
  assert.equal(view.searching, 'subject');
  assert.deepEqual(view.queue, { done: 2, total: 5 });
  assert.deepEqual(view.results.subject, resultView(state.results.subject, { jobs: state.jobs, visure: state.history.visure }));
  assert.equal(view.results.property, null);
  assert.deepEqual(view.failures, {
    subject: null,
    property: { text: 'Il sito dell’Agenzia non ha risposto in tempo. Riprova tra poco.', canGoBack: true },
  });
  assert.deepEqual(view.archive, archiveView(state.history));
});

test('snapshot before anything is known', () => {
  const state = {
    session: 'checking', expired: false, account: null, credentials: { username: null, rejected: false },
    results: { subject: null, property: null },
    failures: { subject: { criteria: {}, error: { code: 'SESSION' }, previous: null }, property: null },
    jobs: new Map(), queue: null, busy: false, searching: null, history: { searches: [], visure: [] },
  };
  const view = snapshot(fakeCore(state, { saved: false }));
  assert.equal(view.sessionText, 'Verifico l’accesso…');
  assert.equal(view.username, '');
  assert.equal(view.savedAccess, false);
  assert.equal(view.blocked, '', 'a block is said only while the access is active');
  assert.equal(view.searching, '');
  assert.equal(view.queue, null);
  assert.deepEqual(view.failures.subject, { text: 'L’accesso è scaduto. Accedi di nuovo e ripeti la ricerca.', canGoBack: false });
  assert.equal(snapshot(fakeCore({ ...state, session: 'other' })).sessionText, '');
});

test('archiveFilter reads a visura downloaded again under the same number afresh', () => {
  const first = visura({ owners: [{ name: 'QWERTY ANNA', code: '', right: '' }] });
  assert.deepEqual(archiveFilter({ visure: [first] }, 'qwerty').visure.map((v) => v.id), ['T123456']);
  assert.deepEqual(archiveFilter({ visure: [first] }, 'zxcvb').visure, []);
  const again = { ...first, owners: [{ name: 'ZXCVB LUCA', code: '', right: '' }] };
  assert.deepEqual(archiveFilter({ visure: [again] }, 'zxcvb').visure.map((v) => v.id), ['T123456']);
  assert.deepEqual(archiveFilter({ visure: [again] }, 'qwerty').visure, []);
});

test('archiveFilter reads a search again after a unit of its result was filled in', () => {
  const result = parcelResult({ properties: [flat({ sub: '3' })] });
  const history = { searches: [{ key: 's', label: 'x', at: at(2026, 1, 1), result }], visure: [] };
  assert.equal(archiveFilter(history, 'sub 9').searches.length, 0);
  result.properties.push(flat({ sub: '9' }));
  assert.equal(archiveFilter(history, 'sub 9').searches.length, 1);
});

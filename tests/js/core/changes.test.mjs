import test from 'node:test';
import assert from 'node:assert/strict';
import {
  compareResults, changeSummary, marksFor, onlyChanged, noLongerPresent, changeCell, changeRows, rowKeys,
  earlierOf, anyChange,
} from '../../../web/core/changes.js';

// Noon UTC, so the local date is the same day in any time zone a test machine has.
const EARLIER_AT = '2026-11-12T12:00:00.000Z';
const NEWER_AT = '2026-12-30T12:00:00.000Z';

const HOUSE = {
  registry: 'F', provinceCode: 'MI', provinceName: 'MILANO', municipality: 'MILANO', section: '', sheet: '261',
  parcel: '92', sub: '7', category: 'A/2', class: '3', size: '5,5 vani', income: '1.022,58',
  address: 'MILANO(MI) VIA DEI GELSI n. 12 piano: 2', ownership: "Proprieta' per 1/1", subjectId: '1',
};
const FIELD = {
  registry: 'T', provinceCode: 'PD', provinceName: 'PADOVA', municipality: 'ESTE', section: '', sheet: '12',
  parcel: '340', sub: '', quality: 'SEMINATIVO', class: '2', area: '40500', landIncome: '31,37', farmIncome: '23,01',
  ownership: "Proprieta' per 1/2", subjectId: '1',
};
const house = (extra = {}) => ({ ...HOUSE, ...extra });
const field = (extra = {}) => ({ ...FIELD, ...extra });
const SUBJECT = { id: '1', kind: 'person', name: 'ROSSI MARIO', code: 'RSSMRA80A01H501U' };
const result = (properties, at, subjects = [SUBJECT]) => ({
  mode: 'subject', code: 'RSSMRA80A01H501U', registries: ['F', 'T'], subjects, properties, at,
});
const compare = (before, after) => compareResults(result(before, EARLIER_AT), result(after, NEWER_AT));
const marks = (changes, after) => marksFor(changes, result(after, NEWER_AT))
  .map((m) => (m ? [m.mark, ...m.changes.map((c) => [c.label, c.before, c.after])] : null));

test('every kind of change, as a table: the summary and the marks with the old values', () => {
  const cases = [
    ['nothing', [house(), field()], [house(), field()], 'Nessun cambiamento dal 12/11/2026.', [null, null]],
    ['a unit added', [house()], [house(), house({ sub: '8' })], 'Dal 12/11/2026: 1 unità nuova', [null, ['Nuova']]],
    ['a unit removed', [house(), house({ sub: '8' })], [house()], 'Dal 12/11/2026: 1 unità non più presente', [null]],
    ['rendita', [house()], [house({ income: '1.100,00' })], 'Dal 12/11/2026: 1 rendita cambiata',
      [['Cambiata', ['Rendita', '€ 1.022,58', '€ 1.100,00']]]],
    ['category', [house()], [house({ category: 'A/3' })], 'Dal 12/11/2026: 1 categoria cambiata',
      [['Cambiata', ['Categoria', 'A/2', 'A/3']]]],
    ['class', [house()], [house({ class: '4' })], 'Dal 12/11/2026: 1 classe cambiata', [['Cambiata', ['Classe', '3', '4']]]],
    ['consistenza', [house()], [house({ size: '6 vani' })], 'Dal 12/11/2026: 1 consistenza cambiata',
      [['Cambiata', ['Consistenza', '5,5 vani', '6 vani']]]],
    ['address', [house()], [house({ address: 'MILANO(MI) VIA DEI GELSI n. 14 piano: 2' })], 'Dal 12/11/2026: 1 indirizzo cambiato',
      [['Cambiata', ['Indirizzo', 'MILANO(MI) VIA DEI GELSI n. 12 piano: 2', 'MILANO(MI) VIA DEI GELSI n. 14 piano: 2']]]],
    ['title', [house()], [house({ ownership: "Proprieta' per 1/2" })], 'Dal 12/11/2026: 1 titolarità cambiata',
      [['Cambiata', ['Titolarità', 'Proprietà per 1/1', 'Proprietà per 1/2']]]],
    ['redditi of land', [field()], [field({ landIncome: '35,00', farmIncome: '25,00' })], 'Dal 12/11/2026: 1 reddito cambiato',
      [['Cambiata', ['Reddito dominicale', '€ 31,37', '€ 35,00'], ['Reddito agrario', '€ 23,01', '€ 25,00']]]],
    ['area of land', [field()], [field({ area: '40000' })], 'Dal 12/11/2026: 1 superficie cambiata',
      [['Cambiata', ['Superficie', '4 ha 05 are 00 ca', '4 ha 00 are 00 ca']]]],
    ['quality of land', [field()], [field({ quality: 'ULIVETO' })], 'Dal 12/11/2026: 1 qualità cambiata',
      [['Cambiata', ['Qualità', 'SEMINATIVO', 'ULIVETO']]]],
    ['a rendita that appears', [house({ income: '' })], [house()], 'Dal 12/11/2026: 1 rendita cambiata',
      [['Cambiata', ['Rendita', '', '€ 1.022,58']]]],
    ['a unit whose sub changed is one gone and one new', [house()], [house({ sub: '107' })],
      'Dal 12/11/2026: 1 unità nuova, 1 unità non più presente', [['Nuova']]],
    ['land and buildings together', [house(), field()], [house({ income: '900,00' }), field({ class: '3' }), field({ parcel: '341' })],
      'Dal 12/11/2026: 1 unità nuova, 1 rendita cambiata, 1 classe cambiata',
      [['Cambiata', ['Rendita', '€ 1.022,58', '€ 900,00']], ['Cambiata', ['Classe', '2', '3']], ['Nuova']]],
  ];
  for (const [what, before, after, summary, expected] of cases) {
    const changes = compare(before, after);
    assert.equal(changes.summary, summary, what);
    assert.deepEqual(marks(changes, after), expected, what);
  }
});

test('the portal’s ways of writing the same thing are no change', () => {
  const cases = [
    ['thousands mark', house({ income: '1.022,58' }), house({ income: '1022,58' })],
    ['leading zeros of sheet, parcel and sub', house(), house({ sheet: '0261', parcel: '092', sub: '07' })],
    ['category with zeros or the mark Cat.', house({ category: 'A/2' }), house({ category: 'Cat.A/02' })],
    ['accents as apostrophes, and "per"', house({ ownership: "Proprieta' per 1/1" }), house({ ownership: 'Proprietà 1/1' })],
    ['case and blanks of an address', house(), house({ address: 'Milano(MI)  via dei Gelsi n. 12 piano: 2 ' })],
    ['area written out or as digits', field({ area: '40500' }), field({ area: '4.05.00' })],
    ['municipality in another case', house(), house({ municipality: 'Milano' })],
  ];
  for (const [what, before, after] of cases) {
    const changes = compare([before], [after]);
    assert.equal(anyChange(changes), false, what);
    assert.equal(changes.summary, 'Nessun cambiamento dal 12/11/2026.', what);
  }
});

test('counts are of units, several of a kind in the plural, in the line’s order', () => {
  const before = [house(), house({ sub: '8' }), house({ sub: '9' }), house({ sub: '10' }), house({ sub: '11' })];
  const after = [house({ income: '1,00' }), house({ sub: '8', income: '2,00', class: '1' }), house({ sub: '9' }),
    house({ sub: '12' }), house({ sub: '13' })];
  const changes = compare(before, after);
  assert.equal(changes.summary,
    'Dal 12/11/2026: 2 unità nuove, 2 rendite cambiate, 1 classe cambiata, 2 unità non più presenti');
  assert.deepEqual(noLongerPresent(changes).map((p) => p.sub), ['10', '11']);
  assert.deepEqual(onlyChanged(changes, result(after, NEWER_AT)).map((p) => p.sub), ['7', '8', '12', '13']);
  assert.equal(changeSummary({ added: 1 }, 'not a date'), 'Dal : 1 unità nuova');
});

test('with several subjects a unit is compared holder by holder, whatever the portal’s subject ids', () => {
  const other = { id: '2', kind: 'person', name: 'QWERTY PAOLA', code: 'QWRTYP85M41F205H' };
  const before = result([house({ ownership: "Proprieta' per 1/2" }), house({ subjectId: '2', ownership: "Proprieta' per 1/2" })],
    EARLIER_AT, [SUBJECT, other]);
  // The newer search numbered the subjects the other way round, and Paola sold her half to Mario.
  const after = result([house({ subjectId: '1', ownership: "Proprieta' per 1/1" })], NEWER_AT,
    [{ ...other, id: '1', name: 'ROSSI MARIO', code: SUBJECT.code }, { ...other, id: '2' }]);
  const changes = compareResults(before, after);
  assert.equal(changes.summary, 'Dal 12/11/2026: 1 titolarità cambiata');
  assert.deepEqual(marksFor(changes, after).map((m) => m?.changes.map((c) => c.text)),
    [['Titolarità: Proprietà per 1/2 → Proprietà per 1/1']]);
  assert.deepEqual(noLongerPresent(changes), [], 'the unit is still there');
  assert.deepEqual(changeRows(changes, after).map((r) => [r.what, r.before, r.after]), [
    ['Titolarità', 'Proprietà per 1/2', 'Proprietà per 1/1'],
    ['Titolarità', 'Proprietà per 1/2', ''],
  ]);
  // The same unit twice under one holder keeps two rows apart.
  assert.deepEqual(rowKeys(result([house(), house()], NEWER_AT)).map((k) => k.endsWith('#2')), [false, true]);
});

test('a unit listed without its data, or suppressed, is compared by address and title only', () => {
  const partial = house({ partial: true, income: '', category: '', class: '', size: '' });
  assert.equal(compare([house()], [partial]).summary, 'Nessun cambiamento dal 12/11/2026.');
  assert.equal(compare([partial], [house({ ownership: "Proprieta' per 1/3" })]).summary, 'Dal 12/11/2026: 1 titolarità cambiata');
});

test('the column, the sheet of changes and the search kept before', () => {
  const after = [house({ income: '1.100,00', class: '4' }), house({ sub: '8' })];
  const changes = compare([house(), house({ sub: '9', subjectName: 'ROSSI MARIO' })], after);
  const cells = marksFor(changes, result(after, NEWER_AT)).map(changeCell);
  assert.deepEqual(cells, ['Cambiata: Rendita: € 1.022,58 → € 1.100,00; Classe: 3 → 4', 'Nuova']);
  assert.equal(changeCell(null), '');
  assert.deepEqual(changeRows(changes, result(after, NEWER_AT)), [
    { property: 'MILANO (MI) fg. 261 part. 92 sub. 7', subject: '', what: 'Rendita', before: '€ 1.022,58', after: '€ 1.100,00' },
    { property: 'MILANO (MI) fg. 261 part. 92 sub. 7', subject: '', what: 'Classe', before: '3', after: '4' },
    { property: 'MILANO (MI) fg. 261 part. 92 sub. 8', subject: '', what: 'Unità nuova', before: '', after: '' },
    { property: 'MILANO (MI) fg. 261 part. 92 sub. 9', subject: 'ROSSI MARIO', what: 'Non più presente', before: '', after: '' },
  ]);
  assert.equal(marksFor(changes, result(after, NEWER_AT))[0].tooltip,
    'Rendita: € 1.022,58 → € 1.100,00\nClasse: 3 → 4');
  const kept = JSON.parse(JSON.stringify(changes));
  assert.deepEqual(kept, changes, 'plain data, kept with the result as it is');

  const newer = result([house()], NEWER_AT);
  const searches = [
    { key: 'subject|QWRTYP85M41F205H|F,T', result: result([], EARLIER_AT) },
    { key: 'subject|RSSMRA80A01H501U|F,T', result: result([house()], EARLIER_AT) },
  ];
  assert.equal(earlierOf(searches, newer), searches[1].result);
  assert.equal(earlierOf(searches, { ...newer, registries: ['F'] }), null, 'another search');
  assert.equal(earlierOf([{ key: 'subject|RSSMRA80A01H501U|F,T', result: newer }], newer), null, 'itself');
  const run = { mode: 'batch', key: 'batch|A,B|F', properties: [], at: NEWER_AT };
  const runs = [{ key: 'subject||F', result: result([], EARLIER_AT) }, { key: 'batch|A,B|F', result: { ...run, at: EARLIER_AT } }];
  assert.equal(earlierOf(runs, run), runs[1].result, 'a list of codes run again');
});

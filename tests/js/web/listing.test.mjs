import test from 'node:test';
import assert from 'node:assert/strict';
import {
  amountOf, formatAmount, euro, total, amountTotal, accents, propertyKey, area, street,
  sortProperties, filterProperties, identifiersText,
} from '../../../web/core/listing.js';

test('amountOf reads Italian amounts and gives 0 for anything else', () => {
  const cases = [
    ['5.906,30', 5906.3],
    ['5906,30', 5906.3],
    ['1.234.567,89', 1234567.89],
    ['0,00', 0],
    [' 12 ', 12],
    ['-3,5', -3.5],
    ['', 0],
    [null, 0],
    [undefined, 0],
    ['n.d.', 0],
    ['12,3,4', 0],
    ['abc', 0],
    [42.5, 42.5],
    [Number.NaN, 0],
  ];
  for (const [input, expected] of cases) assert.equal(amountOf(input), expected, `amountOf(${JSON.stringify(input)})`);
});

test('formatAmount rounds to cents with Italian separators', () => {
  const cases = [
    [5906.3, '5.906,30'],
    [1234.5, '1.234,50'],
    [0, '0,00'],
    [999.999, '1.000,00'],
    [1234567.891, '1.234.567,89'],
    [0.1 + 0.2, '0,30'],
    [-1500, '-1.500,00'],
    [Number.NaN, '0,00'],
  ];
  for (const [input, expected] of cases) assert.equal(formatAmount(input), expected, `formatAmount(${input})`);
});

test('euro writes the amount with its sign, empty without a value', () => {
  assert.equal(euro('0,00'), '€ 0,00');
  assert.equal(euro('5.906,3'), '€ 5.906,30');
  assert.equal(euro(''), '');
  assert.equal(euro('   '), '');
  assert.equal(euro(null), '');
  assert.equal(euro(undefined), '');
});

test('total sums one field to cents', () => {
  const rows = [{ income: '0,10' }, { income: '0,20' }, { income: '1.000,005' }, {}];
  assert.equal(total(rows, 'income'), 1000.31);
  assert.equal(total([], 'income'), 0);
});

test('amountTotal never counts a partial unit as zero', () => {
  const rows = [
    { income: '100,00' },
    { income: '50,50', partial: true },
    { income: '' },
    { partial: true },
    { income: '0,25', partial: false },
  ];
  assert.deepEqual(amountTotal(rows, 'income'), { sum: 100.25, known: 3, unknown: 2 });
  assert.deepEqual(amountTotal([], 'income'), { sum: 0, known: 0, unknown: 0 });
});

test('accents turns the agency\'s final apostrophes into accents, one rule for every vowel', () => {
  const cases = [
    ["PROPRIETA' per 1/2", 'PROPRIETÀ per 1/2'],
    ["Proprieta' 1/1", 'Proprietà 1/1'],
    ["Nuda proprieta' per 1/3", 'Nuda proprietà per 1/3'],
    ["NUDA PROPRIETA'\tper 1/3", 'NUDA PROPRIETÀ\tper 1/3'],
    ["Servitu' di passaggio", 'Servitù di passaggio'],
    ["SERVITU'", 'SERVITÙ'],
    ["Usufrutto (Proprieta'), per 1/2", 'Usufrutto (Proprietà), per 1/2'],
    ["Proprieta'/superficie", 'Proprietà/superficie'],
    ["CITTA'", 'CITTÀ'],
    ["CAFFE' DEL CORSO", 'CAFFÈ DEL CORSO'],
    ["PERCHE' NO", 'PERCHÉ NO'],
    ["NE' L'UNO NE' L'ALTRO", "NÉ L'UNO NÉ L'ALTRO"],
    ["PIU' ANTICO", 'PIÙ ANTICO'],
    ["L'ALTRA", "L'ALTRA"],
    ["DELL'IMMOBILE", "DELL'IMMOBILE"],
    ["'A'", "'A'"],
    ['', ''],
    [null, ''],
  ];
  for (const [input, expected] of cases) assert.equal(accents(input), expected, input);
});

test('propertyKey joins the seven fields of identity, missing ones empty', () => {
  const unit = { registry: 'F', provinceCode: 'MI', municipality: 'MILANO', section: '', sheet: '261', parcel: '92', sub: '7' };
  assert.equal(propertyKey(unit), 'F|MI|MILANO||261|92|7');
  const { sub, section, ...bare } = unit;
  assert.equal(propertyKey({ ...bare, income: '1,00' }), 'F|MI|MILANO||261|92|');
  assert.equal(propertyKey({ ...unit, sub: '' }), propertyKey(bare));
});

test('area writes hectares, ares and centiares', () => {
  const cases = [
    ['40500', '4 ha 05 are 00 ca'],
    ['812', '0 ha 08 are 12 ca'],
    ['0', '0 ha 00 are 00 ca'],
    ['1234567', '123 ha 45 are 67 ca'],
    ['0012345', '1 ha 23 are 45 ca'],
    ['1.20', '1.20'],
    ['12 are', '12 are'],
    ['', ''],
    [null, ''],
  ];
  for (const [input, expected] of cases) assert.equal(area(input), expected, `area(${input})`);
});

test('street cuts the leading municipality and province', () => {
  const cases = [
    ['MILANO(MI) VIA ROMA n. 12', 'VIA ROMA n. 12'],
    ['SAN DONATO MILANESE (MI)   VIA EMILIA n. 3 Piano 1', 'VIA EMILIA n. 3 Piano 1'],
    ['VIA ROMA n. 12', 'VIA ROMA n. 12'],
    ['VIA (ANGOLO) ROMA', 'VIA (ANGOLO) ROMA'],
    ['', ''],
  ];
  for (const [address, expected] of cases) assert.equal(street({ address }), expected);
  assert.equal(street({}), '');
});

test('sortProperties orders numbers by value and keeps empty values last', () => {
  const rows = [
    { id: 'a', sheet: '10' },
    { id: 'b', sheet: '' },
    { id: 'c', sheet: '9' },
    { id: 'd', sheet: '10/A' },
    { id: 'e' },
    { id: 'f', sheet: '2' },
  ];
  const ids = (list) => list.map((r) => r.id).join('');
  assert.equal(ids(sortProperties(rows, 'sheet')), 'fcadbe');
  assert.equal(ids(sortProperties(rows, 'sheet', 'desc')), 'dacfbe');
  assert.equal(ids(sortProperties(rows, null)), 'abcdef');
  assert.notEqual(sortProperties(rows, null), rows, 'a copy, not the list itself');
  assert.equal(ids(rows), 'abcdef', 'the list given is left as it was');
});

test('sortProperties compares amounts as numbers and texts with numbers inside', () => {
  const byIncome = sortProperties([
    { id: 'a', income: '1.000,00' }, { id: 'b', income: '999,99' }, { id: 'c', income: '' }, { id: 'd', income: '10,00' },
  ], 'income');
  assert.deepEqual(byIncome.map((r) => r.id), ['d', 'b', 'a', 'c']);
  const bySub = sortProperties([{ id: 'a', sub: '12/A' }, { id: 'b', sub: '2/B' }, { id: 'c', sub: '3' }], 'sub');
  assert.deepEqual(bySub.map((r) => r.id), ['b', 'c', 'a'], 'a number against a text compares by value inside the text');
  const byAddress = sortProperties([
    { id: 'a', address: 'ROMA(RM) VIA VENETO n. 2' },
    { id: 'b', address: 'MILANO(MI) CORSO ITALIA n. 1' },
    { id: 'c', address: 'MILANO(MI) ' },
  ], 'address');
  assert.deepEqual(byAddress.map((r) => r.id), ['b', 'a', 'c'], 'by street; an address that is only the town is no value');
});

test('sortProperties is stable among equal values in both directions', () => {
  const rows = [{ id: 1, category: 'A/2' }, { id: 2, category: 'A/10' }, { id: 3, category: 'A/2' }, { id: 4, category: 'A/2' }];
  assert.deepEqual(sortProperties(rows, 'category').map((r) => r.id), [1, 3, 4, 2]);
  assert.deepEqual(sortProperties(rows, 'category', 'desc').map((r) => r.id), [2, 1, 3, 4]);
});

test('filterProperties keeps the rows that hold every word typed', () => {
  const rows = [
    { id: 1, municipality: 'MILANO', provinceCode: 'MI', sheet: '261', parcel: '92', address: 'MILANO(MI) VIA ROMA n. 1', category: 'A/2', ownership: "Proprieta' per 1/2", subjectName: 'BIANCHI ANNA' },
    { id: 2, municipality: 'ROMA', provinceCode: 'RM', sheet: '5', parcel: '7', quality: 'SEMINATIVO', class: '2' },
    { id: 3, municipality: 'CITTA\' DI CASTELLO', provinceCode: 'PG', sheet: '12', parcel: '3' },
  ];
  const ids = (typed) => filterProperties(rows, typed).map((r) => r.id);
  const cases = [
    ['', [1, 2, 3]],
    ['   ', [1, 2, 3]],
    ['roma', [1, 2]],
    ['roma a/2', [1]],
    ['ROMA  seminativo', [2]],
    ['proprietà', [1]],
    ['bianchi 1/2', [1]],
    ['citta', [3]],
    ['città', []],
    ['milano napoli', []],
  ];
  for (const [typed, expected] of cases) assert.deepEqual(ids(typed), expected, `filter "${typed}"`);
});

test('identifiersText writes one line of what identifies a property', () => {
  assert.equal(identifiersText({
    registry: 'F', municipality: 'MILANO', provinceCode: 'MI', section: '', sheet: '261', parcel: '92', sub: '7',
    category: 'A/2', class: '03', income: '1.234,5', quality: 'ignored',
  }), 'MILANO (MI), foglio 261, particella 92, subalterno 7, categoria A/2, classe 03, rendita € 1.234,50');
  assert.equal(identifiersText({
    registry: 'T', municipality: 'ROMA', provinceCode: 'RM', section: 'A', sheet: '5', parcel: '7',
    quality: 'SEMINATIVO', class: 'U', area: '40500', landIncome: '10,5', farmIncome: '',
  }), 'ROMA (RM), sezione A, foglio 5, particella 7, qualità SEMINATIVO, classe U, superficie 4 ha 05 are 00 ca, reddito dominicale € 10,50');
  assert.equal(identifiersText({ registry: 'F', sheet: '1', parcel: '2' }), 'foglio 1, particella 2');
});

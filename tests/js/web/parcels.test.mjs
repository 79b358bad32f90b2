import test from 'node:test';
import assert from 'node:assert/strict';
import {
  sheetNumber, parcelOf, provincialParcelTitle, placeName, findOffice, findMunicipality, parcelFilter,
  chosenRef, sheetBounds, geometryArea, tileBounds, piecesArea, piecesBounds, formatArea, insidePoint,
} from '../../../web/map/parcels.js';

const close = (actual, expected, tolerance, message) =>
  assert.ok(Math.abs(actual - expected) <= tolerance, `${message ?? ''} ${actual} is not within ${tolerance} of ${expected}`);

const square = (west, south, size) => [[west, south], [west + size, south], [west + size, south + size], [west, south + size], [west, south]];
const polygon = (...rings) => ({ type: 'Polygon', coordinates: rings });

test('sheetNumber drops blanks and leading zeros, one character kept', () => {
  const cases = [['0390', '390'], ['000', '0'], ['0', '0'], [' 12 ', '12'], [7, '7'], ['A01', 'A01'], [null, ''], [undefined, ''], ['', '']];
  for (const [value, expected] of cases) assert.equal(sheetNumber(value), expected, String(value));
});

test('parcelOf names a feature with the words of the portal', () => {
  assert.deepEqual(parcelOf({ ref: 'r1', comune: 'F205', sezione: '_', foglio: '0390', allegato: '0', particella: 12 }),
    { ref: 'r1', comune: 'F205', section: '', sheet: '390', parcel: '12', kind: 'parcel' });
  const onAnnex = parcelOf({ ref: 'r2', comune: 'H501', sezione: ' B ', foglio: '5', allegato: 'a', particella: ' 7 ', kind: 'road' });
  assert.deepEqual(onAnnex, { ref: 'r2', comune: 'H501', section: 'B', sheet: '5', annex: 'A', parcel: '7', kind: 'road' });
  const trento = parcelOf({ ref: 'r3', comune: 'L378', foglio: '1', particella: '.775', cadastre: 'TN', kind: 'building' });
  assert.deepEqual(trento, { ref: 'r3', comune: 'L378', section: '', sheet: '1', parcel: '.775', kind: 'parcel', cadastre: 'TN' });
  assert.equal('annex' in parcelOf({ allegato: ' ' }), false);
  assert.equal(parcelOf({ kind: 'water' }).kind, 'water');
});

test('provincialParcelTitle tells building parcels by their dot', () => {
  assert.equal(provincialParcelTitle('.775'), 'Particella edificiale .775');
  assert.equal(provincialParcelTitle('295/1'), 'Particella fondiaria 295/1');
});

test('placeName writes a name in capitals as a sentence writes it', () => {
  const cases = [
    ['VERMEZZO CON ZELO', 'Vermezzo con Zelo'],
    ["SANT'ANGELO LODIGIANO", "Sant'Angelo Lodigiano"],
    ["REGGIO NELL'EMILIA", "Reggio nell'Emilia"],
    ["CA' D'ANDREA", "Ca' d'Andrea"],
    ["L'AQUILA", "L'Aquila"],
    ['BORGIO-VEREZZI', 'Borgio-Verezzi'],
    ['PAPA GIOVANNI XXIII', 'Papa Giovanni XXIII'],
    ["CANTU'", 'Cantù'],
    ["FORLI'", 'Forlì'],
    ["SAN DONA' DI PIAVE", 'San Donà di Piave'],
    ["VO'", "Vo'"],
    ['  SAN   GIORGIO  DI NOGARO ', 'San Giorgio di Nogaro'],
    ['DI NOGARO', 'Di Nogaro'],
    ['CASTEL DI IERI', 'Castel di Ieri'],
    ['VILLA II', 'Villa II'],
    ['VIA XL', 'Via Xl'],
    ['I', 'I'],
    ['', ''],
  ];
  for (const [name, expected] of cases) assert.equal(placeName(name), expected, name);
});

test('findOffice finds by letters or by name, null for none or an empty province', () => {
  const offices = [
    { value: 'MILANO Territorio-MI', code: 'MI', name: 'MILANO' },
    { value: 'L`AQUILA Territorio-AQ', code: 'AQ', name: 'L`AQUILA' },
  ];
  assert.equal(findOffice(offices, 'mi'), offices[0]);
  assert.equal(findOffice(offices, ' Milano '), offices[0]);
  assert.equal(findOffice(offices, 'l`aquila'), offices[1]);
  assert.equal(findOffice(offices, 'RM'), null);
  assert.equal(findOffice(offices, ''), null);
  assert.equal(findOffice(offices, undefined), null);
  assert.equal(findOffice(null, 'MI'), null);
});

test('findMunicipality finds by cadastral code', () => {
  const list = [{ value: 'F205#MILANO#0', code: 'F205', name: 'MILANO', hasSections: false },
    { value: 'H501#ROMA#1', code: 'H501', name: 'ROMA', hasSections: true }];
  assert.equal(findMunicipality(list, 'h501 '), list[1]);
  assert.equal(findMunicipality(list, 'A001'), null);
  assert.equal(findMunicipality(list, ''), null);
  assert.equal(findMunicipality(undefined, 'F205'), null);
});

test('parcelFilter picks one parcel', () => {
  const nothing = ['==', ['get', 'ref'], ''];
  assert.deepEqual(parcelFilter(null), nothing);
  assert.deepEqual(parcelFilter({ sheet: '1', parcel: '2' }), nothing);
  assert.deepEqual(parcelFilter({ ref: 'abc', comune: 'F205', sheet: '1', parcel: '2' }), ['==', ['get', 'ref'], 'abc']);
  assert.deepEqual(parcelFilter({ comune: 'F205', section: '', sheet: '0100', parcel: 20, annex: '' }), [
    'all',
    ['==', ['get', 'comune'], 'F205'],
    ['==', ['to-number', ['get', 'foglio'], -1], 100],
    ['==', ['to-string', ['get', 'particella']], '20'],
  ]);
  const full = parcelFilter({ comune: 'H501', section: 'B', sheet: '5', parcel: 'X57', annex: 'A' });
  assert.deepEqual(full.slice(4), [['==', ['get', 'sezione'], 'B'], ['==', ['get', 'allegato'], 'A']]);
});

test('chosenRef prefers the parcel on the sheet to one on an annex, whatever the order', () => {
  const onAnnex = { properties: { ref: 'annex', allegato: 'A' } };
  const onSheet = { properties: { ref: 'sheet', allegato: '0' } };
  assert.equal(chosenRef([onAnnex, onSheet]), 'sheet');
  assert.equal(chosenRef([onSheet, onAnnex]), 'sheet');
  assert.equal(chosenRef([onAnnex, { properties: { ref: 'blank', allegato: ' ' } }]), 'blank');
  assert.equal(chosenRef([onAnnex, { properties: { ref: 'other', allegato: 'B' } }]), 'annex');
  assert.equal(chosenRef([{ properties: { ref: 'bare' } }]), 'bare');
  assert.equal(chosenRef([]), null);
  assert.equal(chosenRef(undefined), null);
});

test('sheetBounds frames a sheet with its annexes unless one is asked', () => {
  const municipality = {
    sheets: [
      { foglio: '0012', sezione: '_', allegato: '0', bounds: [10, 40, 11, 41] },
      { foglio: '12', sezione: '_', allegato: 'A', bounds: [10.5, 39.5, 12, 40.5] },
      { foglio: '13', sezione: '_', allegato: '0', bounds: [20, 20, 21, 21] },
      { foglio: '12', sezione: 'B', allegato: '0', bounds: [30, 30, 31, 31] },
    ],
  };
  assert.deepEqual(sheetBounds(municipality, { sheet: '12' }), [10, 30, 31, 41]);
  assert.deepEqual(sheetBounds(municipality, { sheet: '12', annex: 'a' }), [10.5, 39.5, 12, 40.5]);
  assert.deepEqual(sheetBounds(municipality, { sheet: '12', section: 'b' }), [30, 30, 31, 31]);
  assert.equal(sheetBounds(municipality, { sheet: '14' }), null);
  assert.equal(sheetBounds({}, { sheet: '12' }), null);
});

test('geometryArea measures rings on the plane, holes taken out', () => {
  // 0.001° square at the equator: 111.1949 m a side
  const side = 0.001 * 111194.9;
  close(geometryArea(polygon(square(0, 0, 0.001))), side * side, 1e-6);
  close(geometryArea(polygon(square(12, 60, 0.001))), side * side * Math.cos(Math.PI / 3), 1e-6, 'at 60° north');
  close(geometryArea(polygon(square(0, 0, 0.002), square(0.0005, 0.0005, 0.001))), 3 * side * side, 1e-6, 'with a hole');
  const multi = { type: 'MultiPolygon', coordinates: [[square(0, 0, 0.001)], [square(1, 0, 0.001)]] };
  close(geometryArea(multi), 2 * side * side, 1e-6);
  assert.equal(geometryArea(polygon(square(0, 0, 0.001), square(0, 0, 0.002))), 0, 'never below zero');
  assert.equal(geometryArea(polygon([[0, 0], [1, 1]])), 0);
  assert.equal(geometryArea({ type: 'Point', coordinates: [0, 0] }), 0);
  assert.equal(geometryArea(null), 0);
});

test('tileBounds follows the Web Mercator scheme', () => {
  assert.deepEqual(tileBounds({ z: 0, x: 0, y: 0 }).map((v) => Math.round(v * 1e4) / 1e4), [-180, -85.0511, 180, 85.0511]);
  const [west, south, east, north] = tileBounds({ z: 1, x: 1, y: 0 });
  assert.deepEqual([west, south, east], [0, 0, 180]);
  close(north, 85.0511287798, 1e-9);
});

test('piecesArea counts each piece only inside its own tile, at the deepest zoom', () => {
  const z = 16;
  const tileA = { z, x: 34816, y: 23000 };
  const tileB = { z, x: 34817, y: 23000 };
  const [, south, east, north] = tileBounds(tileA);
  // a parcel astride the edge between two tiles, each tile holding all of it
  const parcel = polygon([[east - 0.001, south + 0.001], [east + 0.001, south + 0.001], [east + 0.001, north - 0.001],
    [east - 0.001, north - 0.001], [east - 0.001, south + 0.001]]);
  const whole = geometryArea(parcel);
  close(piecesArea([{ geometry: parcel, tile: tileA }, { geometry: parcel, tile: tileB }]), whole, whole * 1e-9, 'two halves');
  close(piecesArea([{ geometry: parcel, tile: tileA }]), whole / 2, whole * 0.01, 'the half inside one tile');
  const shallow = { geometry: polygon(square(0, 0, 1)), tile: { z: 12, x: 0, y: 0 } };
  close(piecesArea([{ geometry: parcel, tile: tileA }, { geometry: parcel, tile: tileB }, shallow, { geometry: parcel, tile: null }]),
    whole, whole * 1e-9, 'shallower pieces and pieces without a tile left out');
  assert.equal(piecesArea([{ geometry: polygon(square(0, 0, 0.001)), tile: null }, { geometry: polygon(square(0, 0, 0.002)), tile: null }]),
    geometryArea(polygon(square(0, 0, 0.002))), 'without tiles the largest piece');
  assert.equal(piecesArea([]), 0);
});

test('piecesBounds holds every outline point', () => {
  const pieces = [
    { geometry: polygon(square(10, 40, 1), square(10.2, 40.2, 0.1)), tile: null },
    { geometry: { type: 'MultiPolygon', coordinates: [[square(9, 41, 0.5)]] }, tile: null },
  ];
  assert.deepEqual(piecesBounds(pieces), [9, 40, 11, 41.5]);
  assert.equal(piecesBounds([]), null);
  assert.equal(piecesBounds([{ geometry: null, tile: null }]), null);
});

test('formatArea shows square metres to three digits and hectares from 10,000', () => {
  const cases = [
    [347.6, '348 m²'],
    [1234.5, '1.230 m²'],
    [9999, '10.000 m²'],
    [10000, '1,00 ha'],
    [12860, '1,29 ha'],
    [0.4, '0 m²'],
    [0, ''],
    [-5, ''],
    [Number.NaN, ''],
    ['500', ''],
    [undefined, ''],
  ];
  for (const [value, expected] of cases) assert.equal(formatArea(value), expected, String(value));
});

test('insidePoint of a U lands in an arm, never in the gap', () => {
  // a thin base, so every line of latitude tried crosses the two arms and the gap between
  const u = polygon([[0, 0], [3, 0], [3, 3], [2, 3], [2, 0.2], [1, 0.2], [1, 3], [0, 3], [0, 0]]);
  assert.deepEqual(insidePoint([{ geometry: u, tile: null }]), [0.5, 1.5]);
  const mirrored = polygon([[3, 0], [3, 3], [2, 3], [2, 0.2], [1, 0.2], [1, 3], [0, 3], [0, 0], [3, 0]]);
  const [x] = insidePoint([{ geometry: mirrored, tile: null }]);
  assert.ok(x < 1 || x > 2, `${x} is in the gap`);
  assert.deepEqual(insidePoint([{ geometry: polygon(square(0, 0, 2)), tile: null }]), [1, 1]);
});

test('insidePoint leaves holes out and needs a shape', () => {
  const ring = polygon(square(0, 0, 4), square(1, 1, 2));
  const [x, y] = insidePoint([{ geometry: ring, tile: null }]);
  assert.ok(!(x > 1 && x < 3 && y > 1 && y < 3), `(${x}, ${y}) is in the hole`);
  assert.equal(insidePoint([]), null);
  assert.equal(insidePoint([{ geometry: polygon([[0, 0], [1, 1]]), tile: null }]), null);
});

'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const e = require('../../../engine/engine.js');
const { page } = require('./fake-http.js');

const MILANO = { registry: 'F', municipality: 'MILANO', section: '', provinceCode: 'MI', provinceName: 'MILANO', sheetLabel: '' };

test('sameNumber: leading zeros dropped, one character kept', () => {
  const cases = [['007', '7'], ['7', '7'], ['0', '0'], ['00', '0'], [' 0087 ', '87'], ['', ''], [undefined, ''], ['0A', 'A']];
  for (const [input, want] of cases) assert.equal(e.sameNumber(input), want, String(input));
});

test('splitSheet: urban section before the first slash', () => {
  assert.deepEqual(e.splitSheet('BER/5'), { urban: 'BER', sheet: '5' });
  assert.deepEqual(e.splitSheet('12'), { urban: '', sheet: '12' });
  assert.deepEqual(e.splitSheet('A/B/3'), { urban: 'A', sheet: 'B/3' });
});

test('officeOf and municipalityOf: the forms of the portal\'s values', () => {
  assert.deepEqual(e.officeOf('AGRIGENTO Territorio-AG'), { value: 'AGRIGENTO Territorio-AG', code: 'AG', name: 'AGRIGENTO' });
  assert.deepEqual(e.officeOf('REGGIO CALABRIA Territorio-RC').name, 'REGGIO CALABRIA');
  for (const bad of ['', 'AGRIGENTO', 'AGRIGENTO Territorio-ag', 'AGRIGENTO Territorio-AGR', 'AGRIGENTO  Territorio-A', 123, null]) {
    assert.equal(e.officeOf(bad), null, String(bad));
  }
  assert.deepEqual(e.municipalityOf('B157#BRESCIA#1'), { value: 'B157#BRESCIA#1', code: 'B157', name: 'BRESCIA', hasSections: true });
  assert.equal(e.municipalityOf('F205#MILANO#0').hasSections, false);
  assert.equal(e.municipalityOf('D969#GENOVA').hasSections, false);
  assert.deepEqual(e.municipalityOf('X'), { value: 'X', code: 'X', name: '', hasSections: false });
});

test('parseUnits: buildings read by column titles, categories and zones normalised, suppressed kept', () => {
  const units = e.parseUnits(page('sister/units-F.html'), MILANO);
  assert.equal(units.length, 3);
  assert.deepEqual(units[0], {
    registry: 'F', ownership: '', municipality: 'MILANO', section: '', sheet: '0261', parcel: '92', sub: '7',
    provinceCode: 'MI', provinceName: 'MILANO', address: 'MILANO (MI) VIA ROMA n. 10', zone: '1', category: 'A/2',
    class: '3', size: '5,5 vani', income: '1.234,56',
  });
  assert.equal(units[1].suppressed, true);
  assert.equal(units[1].sub, '8');
  assert.equal(units[0].suppressed, undefined);
  assert.equal(units[2].category, 'C/6');
  assert.equal(units[2].size, '18 m²');
});

test('parseUnits: the sheet label of an urban section replaces the column', () => {
  const units = e.parseUnits(page('sister/units-F.html'), { ...MILANO, sheetLabel: 'BER/261' });
  assert.deepEqual(units.map((u) => u.sheet), ['BER/261', 'BER/261', 'BER/261']);
});

test('parseUnits: land with the surface in one cell, marks in any case', () => {
  const [unit] = e.parseUnits(page('sister/units-T.html'), { ...MILANO, registry: 'T', municipality: 'ANAGNI' });
  assert.deepEqual(unit, {
    registry: 'T', ownership: '', municipality: 'ANAGNI', section: '', sheet: '5', parcel: '77', sub: '',
    provinceCode: 'MI', provinceName: 'MILANO', quality: 'SEMINATIVO', class: '2', area: '40500',
    landIncome: '120,50', farmIncome: '80,10',
  });
  // Choices under no headings cannot be read without guessing the columns.
  assert.throws(() => e.parseUnits('<table><tr><td><input name="visImmSel" value="1"></td></tr></table>', MILANO),
    { code: 'UNEXPECTED_PAGE' });
  assert.deepEqual(e.parseUnits('<table><tr><td>nessuna scelta</td></tr></table>', MILANO), []);
});

test('parseUnits: categories that fit the pattern and those that do not', () => {
  const row = (cat) => `Elenco Immobili<table><tr><th>s</th><th>Foglio</th><th>Particella</th><th>Categoria</th></tr>` +
    `<tr><td><input name="visImmSel" value="v"></td><td>1</td><td>2</td><td>${cat}</td></tr></table>`;
  const cases = [['A02', 'A/2'], ['a/2', 'A/2'], ['A/10', 'A/10'], ['F/0', 'F/0'], ['A/00', 'A/0'], ['AB/2', 'AB/2'], ['A/123', 'A/123'], ['G/1', 'G/1'], ['', '']];
  for (const [cat, want] of cases) assert.equal(e.parseUnits(row(cat), MILANO)[0].category, want, cat);
});

test('pickUnit: one certain unit by sub, repeated values once, suppressed never', () => {
  const form = page('sister/units-F.html');
  const cases = [
    [{ sub: '7' }, '11#22#F#261#92#F205##7#0#MILANO'],
    [{ sub: '007' }, '11#22#F#261#92#F205##7#0#MILANO'],
    [{ sub: '8' }, null],
    [{ sub: '' }, null],
    [{}, null],
  ];
  for (const [property, want] of cases) assert.equal(e.pickUnit(form, property), want, JSON.stringify(property));
  const twins = '<input name="visImmSel" value="1#2#F#1#1#F205##3#x"><input name="visImmSel" value="1#3#F#1#1#F205##03#x">';
  assert.equal(e.pickUnit(twins, { sub: '3' }), null);
  assert.equal(e.pickUnit('<input name="visImmSel" value="1#2#T#1#1#F205###x">', { sub: '' }), '1#2#T#1#1#F205###x');
});

test('parseRequests: id and the cells counted from zero', () => {
  const requests = e.parseRequests(page('sister/requests.html'));
  assert.deepEqual(requests[0], {
    id: '7001#A#1', requestedAt: '04/12/2026 23:33:44', subject: 'STOR.IMM.: FG. 261 PART. 92 SUB. 7 DI MILANO', status: 'Disponibile',
  });
  assert.deepEqual(requests.map((r) => r.id), ['7001#A#1', '7000#A#1', '6999#A#1']);
  assert.deepEqual(e.parseRequests('<tr><td><input name="item_selected" value="9"></td></tr>'), [
    { id: '9', requestedAt: '', subject: '', status: '' },
  ]);
});

test('requestMatches: units, maps of the whole parcel, same-number rule, urban sections', () => {
  const unit = { municipality: 'MILANO', sheet: '261', parcel: '92', sub: '7' };
  const cases = [
    ['IMMOBILE: FG. 261 PART. 92 SUB. 7 DI MILANO', unit, true],
    ['IMMOBILE: FG. 0261 PART. 092 SUB. 07 DI milano ', unit, true],
    ['IMMOBILE: FG. 261 PART. 92 SUB. 8 DI MILANO', unit, false],
    ['IMMOBILE: FG. 261 PART. 92 DI MILANO', unit, false],
    ['IMMOBILE: FG. 261 PART. 92 DI MILANO', { ...unit, sub: '' }, true],
    ['IMMOBILE: FG. 261 PART. 92 SUB. 7 DI ROMA', unit, false],
    ['STOR.IMM.: FG. 261 PART. 92 SUB. 7 DI MILANO', unit, true],
    ['MAPPA: MILANO(MI) FG. 261 PART. 92', unit, true],
    ['MAPPA: MILANO(MI) FG. 261 PART. 92', { ...unit, sub: '99' }, true],
    ['MAPPA: PADOVA(PD) FG. 87 PART. 142', { municipality: 'PADOVA', sheet: 'BER/0087', parcel: '142' }, true],
    ['MAPPA: PADOVA(PD) FG. 87 PART. 143', { municipality: 'PADOVA', sheet: '87', parcel: '142' }, false],
    ['MAPPA: PADOVA (PD) FG. 87 PART. 142', { municipality: 'PADOVA', sheet: '87', parcel: '142' }, true],
    ['qualcosa', unit, false],
    // The municipality with or without its province; sections named must be the property's.
    ['IMMOBILE: FG. 261 PART. 92 SUB. 7 DI MILANO (MI)', { ...unit, provinceCode: 'MI' }, true],
    ['IMMOBILE: FG. 261 PART. 92 SUB. 7 DI MILANO(MI)', { ...unit, provinceCode: 'MI' }, true],
    ['IMMOBILE: FG. 261 PART. 92 SUB. 7 DI MILANO (MB)', { ...unit, provinceCode: 'MI' }, false],
    ['IMMOBILE: SEZ. A FG. 12 PART. 345 SUB. 2 DI VENEZIA', { municipality: 'VENEZIA', section: 'A', sheet: '12', parcel: '345', sub: '2' }, true],
    ['IMMOBILE: SEZ. B FG. 12 PART. 345 SUB. 2 DI VENEZIA', { municipality: 'VENEZIA', section: 'A', sheet: '12', parcel: '345', sub: '2' }, false],
    ['IMMOBILE: FG. 12 PART. 345 SUB. 2 DI VENEZIA', { municipality: 'VENEZIA', section: 'A', sheet: '12', parcel: '345', sub: '2' }, false],
    ['IMMOBILE: SEZ. A FG. 12 PART. 345 SUB. 2 DI VENEZIA', { municipality: 'VENEZIA', section: '', sheet: '12', parcel: '345', sub: '2' }, false],
    ['IMMOBILE: SEZ.URB. CHI FG. 5 PART. 210 SUB. 3 DI NAPOLI', { municipality: 'NAPOLI', sheet: 'CHI/5', parcel: '210', sub: '3' }, true],
    ['IMMOBILE: SEZ.URB. VOM FG. 5 PART. 210 SUB. 3 DI NAPOLI', { municipality: 'NAPOLI', sheet: 'CHI/5', parcel: '210', sub: '3' }, false],
    ['IMMOBILE: FG. 5 PART. 210 SUB. 3 DI NAPOLI', { municipality: 'NAPOLI', sheet: 'CHI/5', parcel: '210', sub: '3' }, false],
    ['IMMOBILE: FG. 261 PART. 92 SUB. 7 SUB. 8 DI MILANO', unit, false],
  ];
  for (const [subject, property, want] of cases) assert.equal(e.requestMatches({ subject }, property), want, subject);
  // The request just sent, told by being new, may leave the sections out but never names others.
  const venice = { municipality: 'VENEZIA', section: 'A', sheet: '12', parcel: '345', sub: '2' };
  assert.equal(e.requestMatches({ subject: 'IMMOBILE: FG. 12 PART. 345 SUB. 2 DI VENEZIA' }, venice, false), true);
  assert.equal(e.requestMatches({ subject: 'IMMOBILE: SEZ. B FG. 12 PART. 345 SUB. 2 DI VENEZIA' }, venice, false), false);
});

test('aboutVisura: kinds told apart by the subject', () => {
  const p = { municipality: 'MILANO', sheet: '261', parcel: '92', sub: '7' };
  const subjects = {
    cur: 'IMMOBILE: FG. 261 PART. 92 SUB. 7 DI MILANO',
    hist: 'STOR.IMM.: FG. 261 PART. 92 SUB. 7 DI MILANO',
    map: 'MAPPA: MILANO(MI) FG. 261 PART. 92',
  };
  const table = {
    current: { cur: true, hist: false, map: false },
    historySummary: { cur: false, hist: true, map: false },
    historyFull: { cur: false, hist: true, map: false },
    map: { cur: false, hist: false, map: true },
  };
  for (const [kind, row] of Object.entries(table)) {
    for (const [k, want] of Object.entries(row)) assert.equal(e.aboutVisura({ subject: subjects[k] }, kind, p), want, `${kind} ${k}`);
  }
});

test('publicPage: office and municipality code of a page of results', () => {
  assert.deepEqual(e.publicPage(page('public/results-parcel.html')), { office: 'MILANO Territorio', code: 'F205' });
  assert.deepEqual(e.publicPage(page('public/results-land.html')), { office: 'AGRIGENTO Territorio', code: 'A089' });
  assert.equal(e.publicPage(page('public/office.html')), null);
  assert.equal(e.publicPage('Ufficio provinciale di: <b>MILANO Territorio</b>'), null);
  assert.equal(e.publicPage('Codice: <strong>F205</strong>'), null);
  assert.deepEqual(
    e.publicPage('Ufficio provinciale di: <i>x</i> Ufficio provinciale di:<strong> ROMA Territorio </strong> Codice: <b>1</b> codice: <STRONG>h501</STRONG>'),
    { office: 'ROMA Territorio', code: 'h501' },
  );
});

test('parsePublicUnits: a whole parcel of buildings gives partial units, no address suppressed', () => {
  const units = e.parsePublicUnits(page('public/results-parcel.html'), MILANO);
  assert.equal(units.length, 2);
  assert.equal(units[0].partial, true);
  assert.equal(units[0].address, 'VIA ROMA n. 10 Piano 1');
  assert.equal(units[0].suppressed, undefined);
  assert.equal(units[1].partial, true);
  assert.equal(units[1].suppressed, true);
  assert.deepEqual([units[1].sheet, units[1].parcel, units[1].sub], ['261', '92', '8']);
});

test('parsePublicUnits: with a category column no unit is partial', () => {
  const [unit] = e.parsePublicUnits(page('public/results-unit.html'), MILANO);
  assert.equal(unit.partial, undefined);
  assert.equal(unit.category, 'A/2');
  assert.equal(unit.income, '1.234,56');
});

test('parsePublicUnits: land surface from three columns', () => {
  const units = e.parsePublicUnits(page('public/results-land.html'), { ...MILANO, registry: 'T' });
  assert.deepEqual(units.map((u) => u.area), ['10500', '520']);
  assert.equal(units[0].quality, 'ULIVETO');
  assert.equal(units[0].partial, undefined);
  assert.deepEqual(e.parsePublicUnits('<table id="x"><tr><td>1</td></tr></table>', MILANO), []);
});

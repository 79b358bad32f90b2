'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { createEngine, parseSubjects, parseProvinces, parseProperties, parseUpdatedAt } = require('../../../engine/engine.js');
const { page, scripted } = require('./fake-http.js');

const V = '/territorio/Visure';
const FORM = page('risultanze/national-form.html');
const NOTICE = page('risultanze/notice.html');
const SUBJECTS = page('risultanze/subjects.html');
const PROVINCES = page('risultanze/provinces.html');

test('parseSubjects: a person from five cells, a company from three', () => {
  assert.deepEqual(parseSubjects(SUBJECTS), [
    { id: 'S-1001', kind: 'person', name: 'ROSSI MARIO', birthPlace: 'ROMA (RM)', birthDate: '01/01/1980', code: 'RSSMRA80A01H501U' },
    { id: 'S-2002', kind: 'company', name: 'ESEMPIO IMMOBILIARE S.R.L.', seat: 'MILANO (MI)', code: '01234567890' },
  ]);
  assert.deepEqual(parseSubjects(page('risultanze/subjects-none.html')), []);
});

test('parseProvinces: code before the first comma, the rest as name', () => {
  assert.deepEqual(parseProvinces(PROVINCES), [
    { value: 'RM, ROMA', code: 'RM', name: 'ROMA' },
    { value: ' BZ ,BOLZANO, BOZEN ', code: 'BZ', name: 'BOLZANO, BOZEN' },
  ]);
});

test('parseProperties: buildings with section, zone and category from one cell', () => {
  const [a, b] = parseProperties(page('risultanze/properties-F.html'), 'F');
  assert.deepEqual(a, {
    registry: 'F', ownership: "Proprieta' per 1/2", municipality: 'ROMA', section: 'B', sheet: '0261', parcel: '92', sub: '7',
    address: 'ROMA (RM) VIA DEL CORSO n. 1 Piano 2', zone: '1', category: 'A/2', class: '3', size: '5,5 vani', income: '1.234,56',
  });
  assert.equal(b.municipality, 'FIUMICINO');
  assert.equal(b.section, '');
  assert.equal(b.sub, '');
  assert.equal(b.zone, '2');
  assert.equal(b.category, '');
  assert.equal(b.size, '20 m²');
  assert.equal(b.income, '5.906,30');
});

test('parseProperties: land as written, rows without titolarita or fgl skipped', () => {
  assert.deepEqual(parseProperties(page('risultanze/properties-T.html'), 'T'), [{
    registry: 'T', ownership: "Proprieta' per 1/1", municipality: 'ANAGNI', section: '', sheet: '5', parcel: '77', sub: '',
    quality: 'SEMINATIVO', class: '2', area: '4 ha 05 are 00 ca', landIncome: '120,50', farmIncome: '80,10',
  }]);
  assert.deepEqual(parseProperties('<tr><td headers="fgl">1</td></tr><tr><td headers="titolarita">x</td></tr>', 'F'), []);
  assert.equal(parseProperties('<tr><td headers="titolarita"></td><td headers="fgl"></td></tr>', 'F').length, 1);
});

test('parseUpdatedAt: the date after the mark and a span', () => {
  const cases = [
    [SUBJECTS, '05/11/2026'],
    ['Ult.Aggiornamento: <SPAN>\n 01/02/2026 </SPAN>', '01/02/2026'],
    // The date in another cell, after a no-break space, or with no span at all.
    ['Ult.Aggiornamento: 01/02/2026', '01/02/2026'],
    ['<td><span class="label">Ult.Aggiornamento:</span></td><td class="valore"><span class=data>28/11/2026</span></td>', '28/11/2026'],
    ['Ult.Aggiornamento:&nbsp;<span>7/7/2026</span>', '7/7/2026'],
    ['Ult.Aggiornamento: <span>n.d.</span> Ult.Aggiornamento:<span>3/4/2025</span>', '3/4/2025'],
    ['', ''],
  ];
  for (const [html, want] of cases) assert.equal(parseUpdatedAt(html), want, html.slice(0, 40));
});

// The subjects page of one registry: one person in one province.
function personPage() {
  return SUBJECTS.replace(/<table class="risultati">\s*<tr><th id="header1">Scelta<\/th><th id="header2">Denominazione[\s\S]*?<\/table>/, '');
}

test('risultanzeSearch: opening with the notice, both registries, order of requests and fields', async () => {
  const http = scripted([
    ['post', V + '/NuovaRicerca.do', '<html></html>'],
    ['post', V + '/provincia.do', NOTICE],
    ['post', '/territorio/Avviso.do', '<html></html>'],
    ['post', V + '/provincia.do', FORM],
    ['post', V + '/pfCodFisc.do', personPage()],
    ['post', V + '/ElencoProvincieImmobili.do', PROVINCES],
    ['post', V + '/SoggettoDaProvincie.do', page('risultanze/properties-F.html')],
    ['post', V + '/SoggettoDaProvincie.do', page('risultanze/properties-F.html')],
    ['post', V + '/NuovaRicerca.do', '<html></html>'],
    ['post', V + '/provincia.do', FORM],
    ['post', V + '/pfCodFisc.do', personPage().replace('05/11/2026', '01/10/2026')],
    ['post', V + '/ElencoProvincieImmobili.do', PROVINCES.replace(/<tr><td><input type="radio" name="codProvincia" value=" BZ[\s\S]*?<\/tr>/, '')],
    ['post', V + '/SoggettoDaProvincie.do', page('risultanze/properties-T.html')],
  ]);
  const steps = [];
  const engine = createEngine(http, { progress: (s) => steps.push(s) });
  const answer = await engine.risultanzeSearch({ code: '  rssmra80a01h501u ' });
  assert.equal(http.remaining(), 0);
  assert.deepEqual(http.fieldsOf(0), []);
  assert.deepEqual(http.fieldsOf(1), [['provincia', 'IT, NAZIONALE'], ['tipoPersona', 'F'], ['Conferma', 'Conferma']]);
  assert.deepEqual(http.fieldsOf(2), [['accettaDisclaimer', 'accetta']]);
  assert.deepEqual(http.fieldsOf(4), [['comune', '$,$,$'], ['tipoCatasto', 'F'], ['codFisc', 'RSSMRA80A01H501U']]);
  assert.deepEqual(http.fieldsOf(5), [['idSoggSelez', 'S-1001'], ['submit', 'Ricerca']]);
  assert.deepEqual(http.fieldsOf(7), [['idSoggSelez', 'S-1001'], ['codProvincia', ' BZ ,BOLZANO, BOZEN '], ['submit', 'Ricerca']]);
  assert.deepEqual(http.fieldsOf(10)[1], ['tipoCatasto', 'T']);

  assert.equal(answer.code, 'RSSMRA80A01H501U');
  assert.deepEqual(answer.subjects.map((s) => s.id), ['S-1001']);
  assert.deepEqual(answer.updatedAt, { F: '05/11/2026', T: '01/10/2026' });
  assert.deepEqual(
    answer.properties.map((p) => [p.registry, p.provinceCode, p.provinceName, p.subjectId, p.parcel]),
    [
      ['F', 'RM', 'ROMA', 'S-1001', '92'], ['F', 'RM', 'ROMA', 'S-1001', '345'],
      ['F', 'BZ', 'BOLZANO, BOZEN', 'S-1001', '92'], ['F', 'BZ', 'BOLZANO, BOZEN', 'S-1001', '345'],
      ['T', 'RM', 'ROMA', 'S-1001', '77'],
    ],
  );
  assert.deepEqual(steps, [
    { registry: 'F', province: 'ROMA', done: 1, total: 2 },
    { registry: 'F', province: 'BOLZANO, BOZEN', done: 2, total: 2 },
    { registry: 'T', province: 'ROMA', done: 1, total: 1 },
  ]);
});

test('risultanzeSearch: an 11-digit code is a company search; a session that knows the notice opens in two', async () => {
  const http = scripted([
    ['post', V + '/NuovaRicerca.do', ''],
    ['post', V + '/provincia.do', FORM],
    ['post', V + '/pfCodFisc.do', page('risultanze/subjects-none.html')],
  ]);
  const answer = await createEngine(http).risultanzeSearch({ code: '01234567890', registries: ['T'] });
  assert.deepEqual(http.fieldsOf(1)[1], ['tipoPersona', 'G']);
  assert.deepEqual(answer, { code: '01234567890', subjects: [], properties: [], updatedAt: { T: '05/11/2026' } });
});

test('risultanzeSearch: a subject met in both registries is listed once, first place, newer record', async () => {
  const two = SUBJECTS;
  const swapped = SUBJECTS.replace('ROSSI', 'ROSSI-BIS');
  const http = scripted([
    ['post', V + '/NuovaRicerca.do', ''], ['post', V + '/provincia.do', FORM],
    ['post', V + '/pfCodFisc.do', two],
    ['post', V + '/ElencoProvincieImmobili.do', '<p>nessuna provincia</p>'],
    ['post', V + '/ElencoProvincieImmobili.do', '<p>nessuna provincia</p>'],
    ['post', V + '/NuovaRicerca.do', ''], ['post', V + '/provincia.do', FORM],
    ['post', V + '/pfCodFisc.do', swapped],
    ['post', V + '/ElencoProvincieImmobili.do', ''],
    ['post', V + '/ElencoProvincieImmobili.do', ''],
  ]);
  const answer = await createEngine(http).risultanzeSearch({ code: 'RSSMRA80A01H501U' });
  assert.deepEqual(answer.subjects.map((s) => [s.id, s.name]), [['S-1001', 'ROSSI-BIS MARIO'], ['S-2002', 'ESEMPIO IMMOBILIARE S.R.L.']]);
  assert.equal(http.remaining(), 0);
});

test('risultanzeSearch: codes of the wrong form fail before anything is sent', async () => {
  for (const code of ['RSSMRA80A01H501', '0123456789A', '', 'RSSMRA80A01H501U1', 'RSSMRA80-01H501U', null]) {
    const http = scripted([]);
    await assert.rejects(createEngine(http).risultanzeSearch({ code }), { code: 'INVALID_CODE' });
    assert.equal(http.calls.length, 0);
  }
});

test('risultanzeSearch: no search form even after the notice fails with the page message', async () => {
  const http = scripted([
    ['post', V + '/NuovaRicerca.do', ''], ['post', V + '/provincia.do', NOTICE],
    ['post', '/territorio/Avviso.do', ''], ['post', V + '/provincia.do', '<p>Servizio non disponibile</p>'],
  ]);
  await assert.rejects(createEngine(http).risultanzeSearch({ code: 'RSSMRA80A01H501U' }), {
    code: 'UNEXPECTED_PAGE', message: 'Servizio non disponibile',
  });
});

test('risultanzeSearch: a province listed without properties fails with its code and the page message', async () => {
  const http = scripted([
    ['post', V + '/NuovaRicerca.do', ''], ['post', V + '/provincia.do', FORM],
    ['post', V + '/pfCodFisc.do', personPage()],
    ['post', V + '/ElencoProvincieImmobili.do', PROVINCES],
    ['post', V + '/SoggettoDaProvincie.do', '<p>Sessione scaduta</p>'],
  ]);
  await assert.rejects(createEngine(http).risultanzeSearch({ code: 'RSSMRA80A01H501U', registries: ['F'] }), {
    code: 'UNEXPECTED_PAGE', message: 'RM: Sessione scaduta',
  });
});

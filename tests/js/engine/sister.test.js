'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { createEngine } = require('../../../engine/engine.js');
const { page, scripted, download, PDF } = require('./fake-http.js');

const S = '/CitizenIspezioni/Vis';
const OFFICES = page('sister/offices.html');
const FORM = page('sister/search-form.html');
const UNITS = page('sister/units-F.html');
const REQUESTS = page('sister/requests.html');
const MI = 'MILANO Territorio-MI';
const PROPERTY = { registry: 'F', provinceCode: 'MI', municipality: 'MILANO', section: '', sheet: '261', parcel: '92', sub: '7' };

const accept = (reply = OFFICES) => ['post', S + '/AccettaServizio.do', reply];
const chooseOffice = () => ['post', S + '/SceltaUfficio.do', '<html></html>'];
const searchForm = (reply = FORM) => ['get', S + '/SceltaLink.do?tipoRicerca=VIMM', reply];
const openOffice = () => [accept(), chooseOffice(), searchForm()];
const list = (reply = REQUESTS) => ['get', S + '/SceltaLink.do?tipoRicerca=VVA', reply];
const search = (reply = UNITS) => ['post', S + '/RicercaIMM.do', reply];
const captchaImage = () => ['bytes', '/CitizenIspezioni/captcha?type=i', download(new Uint8Array([1, 2, 3]), 'image/png')];

/** A list page with one more request, ready or not, before the others. */
function listWith(id, subject, status) {
  return REQUESTS.replace('<tr><td><input type="radio" name="item_selected" value="7001#A#1">',
    `<tr><td><input type="radio" name="item_selected" value="${id}"></td><td>05/12/2026 10:00:00</td><td>${subject}</td><td>${status}</td></tr>` +
    '<tr><td><input type="radio" name="item_selected" value="7001#A#1">');
}

test('sisterOffices: the offices of the acceptance page, or of the second way', async () => {
  let http = scripted([accept()]);
  assert.deepEqual((await createEngine(http).sisterOffices()).map((o) => o.code), ['AG', 'MI', 'RM']);
  assert.deepEqual(http.fieldsOf(0), [['scelta', 'Accetta'], ['avanti', 'Avanti']]);

  http = scripted([accept(page('sister/conditions.html')), ['get', S + '/SceltaLink.do?tipoRicerca=VCC', OFFICES]]);
  assert.deepEqual(await createEngine(http).sisterOffices(), [
    { value: 'AGRIGENTO Territorio-AG', code: 'AG', name: 'AGRIGENTO' },
    { value: 'MILANO Territorio-MI', code: 'MI', name: 'MILANO' },
    { value: 'ROMA Territorio-RM', code: 'RM', name: 'ROMA' },
  ]);
});

test('sisterMunicipalities: the office chosen, options with a value', async () => {
  const http = scripted([chooseOffice(), searchForm()]);
  const list = await createEngine(http).sisterMunicipalities({ office: MI });
  assert.deepEqual(http.fieldsOf(0), [
    ['tiporicerca', ''], ['chiaveUtente', ''], ['submitted', '1'], ['codiceUfficio', MI], ['email1', ''], ['email2', ''],
  ]);
  assert.deepEqual(list, [
    { value: 'F205#MILANO#0', code: 'F205', name: 'MILANO', hasSections: false },
    { value: 'B157#BRESCIA#1', code: 'B157', name: 'BRESCIA', hasSections: true },
    { value: 'D969#GENOVA', code: 'D969', name: 'GENOVA', hasSections: false },
  ]);
});

test('sisterMunicipalities: conditions accepted once when the form is missing, then UNEXPECTED_PAGE', async () => {
  let http = scripted([chooseOffice(), searchForm('<p>x</p>'), accept(), chooseOffice(), searchForm()]);
  assert.equal((await createEngine(http).sisterMunicipalities({ office: MI })).length, 3);
  http = scripted([chooseOffice(), searchForm('<p>x</p>'), accept(), chooseOffice(), searchForm(page('sister/strange.html'))]);
  await assert.rejects(createEngine(http).sisterMunicipalities({ office: MI }), (err) => {
    assert.equal(err.code, 'UNEXPECTED_PAGE');
    assert.ok(err.message.startsWith('SISTER - Manutenzione | AvvisoForm | '), err.message);
    return true;
  });
});

test('sisterUnits: the search sent with its fields, units read with the context', async () => {
  const http = scripted([chooseOffice(), searchForm(), search()]);
  const units = await createEngine(http).sisterUnits({
    office: MI, municipality: 'F205#MILANO#0', registry: 'F', section: '', sheet: 'BER/261', parcel: '92', sub: '',
  });
  assert.deepEqual(http.fieldsOf(2), [
    ['chiaveUtente', 'K-77&1'], ['tipoRicerca', 'IMM'], ['codiceUfficio', MI], ['forzaRicerca', '1'], ['tipoCatasto', 'F'],
    ['denomComune', 'F205#MILANO#0'], ['sezione', ''], ['sezUrb', 'BER'], ['foglio', '261'], ['particella1', '92'],
    ['particella2', ''], ['subalterno1', ''], ['submit', 'Ricerca'],
  ]);
  assert.equal(units.length, 3);
  assert.deepEqual([units[0].municipality, units[0].provinceCode, units[0].provinceName, units[0].sheet], ['MILANO', 'MI', 'MILANO', 'BER/261']);
});

test('sisterUnits: raw page, nothing found, the portal\'s refusal, an unexpected page', async () => {
  const payload = { office: MI, municipality: 'F205#MILANO#0', registry: 'F', sheet: '1', parcel: '2' };
  const run = (reply) => createEngine(scripted([chooseOffice(), searchForm(), search(reply)])).sisterUnits(payload);
  assert.equal(await createEngine(scripted([chooseOffice(), searchForm(), search()])).sisterUnits({ ...payload, raw: true }), UNITS);
  assert.deepEqual(await run(page('sister/nothing.html')), []);
  await assert.rejects(run(page('sister/refused.html')), { code: 'PORTAL_MESSAGE', message: /^Utenza sospesa/ });
  await assert.rejects(run(page('sister/strange.html')), { code: 'UNEXPECTED_PAGE', message: /^SISTER - Manutenzione \| AvvisoForm/ });
});

test('sisterUnits: an office value of the wrong form or a municipality gone', async () => {
  const http = scripted([]);
  await assert.rejects(createEngine(http).sisterUnits({ office: 'MILANO' }), { code: 'OFFICE_NOT_FOUND', message: 'MILANO' });
  assert.equal(http.calls.length, 0);
  await assert.rejects(
    createEngine(scripted([chooseOffice(), searchForm()])).sisterUnits({ office: MI, municipality: 'Z999#SPARITO#0' }),
    { code: 'MUNICIPALITY_NOT_FOUND', message: 'Z999#SPARITO#0' },
  );
});

test('sisterVisura: a ready earlier request is downloaded again', async () => {
  const http = scripted([...openOffice(), list(), ['bytes', S + '/VisureAcquistate.do', download(PDF)]]);
  const answer = await createEngine(http).sisterVisura({ property: PROPERTY });
  assert.deepEqual(http.fieldsOf(1)[3], ['codiceUfficio', MI]);
  assert.deepEqual(http.fieldsOf(4), [['chiaveUtente', 'K-77'], ['pagina', '1'], ['item_selected', '7000#A#1'], ['submit', 'Visualizza']]);
  assert.deepEqual(answer, {
    status: 'ok', pdfBase64: Buffer.from(PDF, 'latin1').toString('base64'), requestId: '7000', requestedAt: '04/12/2026 22:10:00', reused: true,
  });
});

test('sisterVisura: history visure reuse only history requests', async () => {
  const http = scripted([...openOffice(), list(), ['bytes', S + '/VisureAcquistate.do', download(PDF)]]);
  const answer = await createEngine(http).sisterVisura({ property: PROPERTY, kind: 'historyFull' });
  assert.equal(answer.requestId, '7001');
});

test('sisterVisura: a request in skip is not reused; a new one is sent, found and downloaded', async () => {
  const after = listWith('7002#B#1', 'IMMOBILE: FG. 261 PART. 92 SUB. 7 DI MILANO', 'Disponibile');
  const http = scripted([
    ...openOffice(), list(), search(), list(), ['post', S + '/SceltaImmobili.do', page('sister/accepted.html')],
    list(after), ['bytes', S + '/VisureAcquistate.do', download(PDF)],
  ]);
  const answer = await createEngine(http).sisterVisura({ property: PROPERTY, skip: ['7000'] });
  // The hidden copy of the selected choice is not sent beside the unit asked: one value.
  assert.deepEqual(http.fieldsOf(6), [
    ['chiaveUtente', 'K-77'], ['visImmSel', '11#22#F#261#92#F205##7#0#MILANO'], ['visura', 'Visura attuale'],
  ]);
  assert.deepEqual(http.fieldsOf(8).slice(-2), [['item_selected', '7002#B#1'], ['submit', 'Visualizza']]);
  assert.equal(answer.reused, false);
  assert.equal(answer.requestId, '7002');
  assert.equal(http.remaining(), 0);
});

test('sisterVisura: without reuse the list is read only before the request; pending when not ready', async () => {
  const after = listWith('7003#C#1', 'MAPPA: MILANO(MI) FG. 261 PART. 92', 'In lavorazione');
  const http = scripted([
    ...openOffice(), search(), list(), ['post', S + '/SceltaImmobili.do', page('sister/accepted.html')], list(after),
  ]);
  const answer = await createEngine(http).sisterVisura({ property: PROPERTY, kind: 'map', reuse: false });
  assert.deepEqual(http.fieldsOf(5).at(-1), ['visura', 'Visura Mappa']);
  assert.deepEqual(answer, { status: 'pending', before: ['7001#A#1', '7000#A#1', '6999#A#1'] });
});

test('sisterVisura: a security code wanted and not given asks for it and sends nothing', async () => {
  const http = scripted([...openOffice(), list('<p></p>'), search(page('sister/units-captcha.html')), captchaImage()]);
  const answer = await createEngine(http).sisterVisura({ property: PROPERTY });
  assert.deepEqual(answer, { status: 'captcha', image: 'data:image/png;base64,AQID', wrong: false });
  assert.equal(http.calls.some((c) => c.path.endsWith('SceltaImmobili.do')), false);
});

test('sisterVisura: a code given skips reuse, is sent trimmed, and a refused one answers wrong', async () => {
  const http = scripted([
    ...openOffice(), search(page('sister/units-captcha.html')), list(),
    ['post', S + '/SceltaImmobili.do', page('sister/wrong-code.html')], captchaImage(),
  ]);
  const answer = await createEngine(http).sisterVisura({ property: PROPERTY, captcha: ' ab12 ' });
  assert.deepEqual(http.fieldsOf(5).slice(-2), [['visura', 'Visura attuale'], ['inCaptchaChars', 'ab12']]);
  assert.deepEqual(answer, { status: 'captcha', image: 'data:image/png;base64,AQID', wrong: true });
});

test('sisterVisura: an answer without acknowledgement or code request is REQUEST_REJECTED', async () => {
  const http = scripted([...openOffice(), list('<p></p>'), search(), list(), ['post', S + '/SceltaImmobili.do', page('sister/rejected.html')]]);
  await assert.rejects(createEngine(http).sisterVisura({ property: PROPERTY }), {
    code: 'REQUEST_REJECTED', message: 'Riepilogo: richiesta non accettata, credito insufficiente.',
  });
});

test('sisterVisura: failures before the request', async () => {
  await assert.rejects(createEngine(scripted([])).sisterVisura({ property: PROPERTY, kind: 'history' }), { code: 'UNKNOWN_KIND', message: 'history' });
  await assert.rejects(createEngine(scripted([accept()])).sisterVisura({ property: { ...PROPERTY, provinceCode: 'PD' } }), {
    code: 'OFFICE_NOT_FOUND', message: 'PD',
  });
  const noReuse = { property: PROPERTY, reuse: false };
  await assert.rejects(createEngine(scripted(openOffice())).sisterVisura({ ...noReuse, property: { ...PROPERTY, municipality: 'PAVIA' } }), {
    code: 'MUNICIPALITY_NOT_FOUND', message: 'PAVIA',
  });
  await assert.rejects(createEngine(scripted(openOffice())).sisterVisura({ ...noReuse, property: { ...PROPERTY, municipalityCode: 'G388' } }), {
    code: 'MUNICIPALITY_NOT_FOUND', message: 'G388',
  });
  await assert.rejects(createEngine(scripted([...openOffice(), search(page('sister/nothing.html'))])).sisterVisura(noReuse), {
    code: 'PROPERTY_NOT_FOUND',
  });
  await assert.rejects(createEngine(scripted([...openOffice(), search(page('sister/refused.html'))])).sisterVisura(noReuse), {
    code: 'PORTAL_MESSAGE', message: /^Utenza sospesa/,
  });
  await assert.rejects(createEngine(scripted([...openOffice(), search()])).sisterVisura({ ...noReuse, property: { ...PROPERTY, sub: '8' } }), {
    code: 'PROPERTY_NOT_FOUND',
  });
});

test('sisterVisura: a download that is not a PDF is UNEXPECTED_PAGE "PDF"', async () => {
  const http = scripted([...openOffice(), list(), ['bytes', S + '/VisureAcquistate.do', download('<html>errore</html>', 'text/html')]]);
  await assert.rejects(createEngine(http).sisterVisura({ property: PROPERTY }), { code: 'UNEXPECTED_PAGE', message: 'PDF' });
});

test('sisterVisura: a property from the map sends its section only where the municipality has sections', async () => {
  const cases = [['F205', 'A', ''], ['B157', 'A', 'A']];
  for (const [municipalityCode, section, sent] of cases) {
    const http = scripted([...openOffice(), search(page('sister/nothing.html'))]);
    const property = { ...PROPERTY, municipality: 'QUALSIASI', municipalityCode, section };
    await assert.rejects(createEngine(http).sisterVisura({ property, reuse: false }), { code: 'PROPERTY_NOT_FOUND' });
    const fields = http.fieldsOf(3);
    assert.deepEqual(fields.find((f) => f[0] === 'sezione'), ['sezione', sent], municipalityCode);
    assert.equal(fields.find((f) => f[0] === 'denomComune')[1].split('#')[0], municipalityCode);
  }
});

test('sisterCollect: the office opened again, then a new ready request or pending', async () => {
  const ready = listWith('7002#B#1', 'IMMOBILE: FG. 261 PART. 92 SUB. 7 DI MILANO', 'Disponibile');
  let http = scripted([...openOffice(), list(ready), ['bytes', S + '/VisureAcquistate.do', download(PDF)]]);
  const ok = await createEngine(http).sisterCollect({ property: PROPERTY, before: ['7001#A#1', '7000#A#1', '6999#A#1'] });
  assert.deepEqual([ok.status, ok.requestId, ok.reused], ['ok', '7002', false]);
  http = scripted([...openOffice(), list()]);
  const before = ['7001#A#1', '7000#A#1', '6999#A#1'];
  assert.deepEqual(await createEngine(http).sisterCollect({ property: PROPERTY, before }), { status: 'pending', before });
});

test('sisterCaptcha and sisterRequests', async () => {
  const http = scripted([['bytes', '/CitizenIspezioni/captcha?type=i', download(new Uint8Array([255]), '')]]);
  assert.deepEqual(await createEngine(http).sisterCaptcha(), { image: 'data:image/jpeg;base64,/w==' });
  const requests = await createEngine(scripted([chooseOffice(), searchForm(), list()])).sisterRequests({ office: MI });
  assert.deepEqual(requests.map((r) => r.status), ['Disponibile', 'Prelevata', 'In lavorazione']);
  assert.equal(await createEngine(scripted([chooseOffice(), searchForm(), list()])).sisterRequests({ office: MI, raw: true }), REQUESTS);
});

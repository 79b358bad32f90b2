'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { createEngine, EngineError } = require('../../../engine/engine.js');
const { page, scripted, download } = require('./fake-http.js');

const P = '/CitizenVisure';
const MI = 'MILANO Territorio-MI';
const OFFICE = page('public/office.html');
const PARCEL = page('public/results-parcel.html');
const image = () => ['bytes', P + '/captcha?type=i', download(new Uint8Array([0xff, 0xd8]), 'image/jpeg')];
const IMAGE = 'data:image/jpeg;base64,/9g=';
const open = (reply = OFFICE) => ['post', P + '/captcha', reply];
const searchStep = (reply = PARCEL) => ['post', P + '/SceltaTipoCatasto.do', reply];
const QUERY = { office: MI, municipality: 'F205#MILANO#0', registry: 'F', section: '', sheet: '261', parcel: '92', sub: '' };

test('publicOffices: the offices of the first page', async () => {
  const http = scripted([['get', P + '/index.do', page('public/index.html')]]);
  assert.deepEqual((await createEngine(http).publicOffices()).map((o) => o.value), ['AGRIGENTO Territorio-AG', MI]);
  // A missing payload counts as empty.
  assert.deepEqual(await createEngine(scripted([['get', P + '/index.do', '']])).publicOffices(undefined), []);
});

test('publicMunicipalities: never listed without a code; a refused code asks again with wrong', async () => {
  let http = scripted([image()]);
  assert.deepEqual(await createEngine(http).publicMunicipalities({ office: MI }), { status: 'captcha', image: IMAGE, wrong: false });
  assert.equal(http.calls.length, 1);

  http = scripted([open('<p>codice errato</p>'), image()]);
  assert.deepEqual(await createEngine(http).publicMunicipalities({ office: MI, captcha: 'x' }), { status: 'captcha', image: IMAGE, wrong: true });

  http = scripted([open()]);
  const answer = await createEngine(http).publicMunicipalities({ office: MI, captcha: ' K7P2 ' });
  assert.deepEqual(http.fieldsOf(0), [
    ['lang', 'it'], ['outputOk', '/CaptchaAction.do'], ['outputErr', '/CaptchaAction.do'], ['tipoRicerca', ''], ['listacom', MI], ['inCaptchaChars', 'K7P2'],
  ]);
  assert.deepEqual(answer, {
    status: 'ok',
    municipalities: [
      { value: 'F205#MILANO#0', code: 'F205', name: 'MILANO', hasSections: false },
      { value: 'B157#BRESCIA#1', code: 'B157', name: 'BRESCIA', hasSections: true },
    ],
  });
  await assert.rejects(createEngine(scripted([])).publicMunicipalities({ office: 'MILANO' }), { code: 'OFFICE_NOT_FOUND', message: 'MILANO' });
});

test('publicUnits: an office not opened asks a code, the code opens it, then it answers at once', async () => {
  // First search: the service has another office open.
  let http = scripted([searchStep(page('public/results-land.html')), image()]);
  assert.deepEqual(await createEngine(http).publicUnits(QUERY), { status: 'captcha', image: IMAGE, wrong: false });

  http = scripted([open(), searchStep()]);
  const answer = await createEngine(http).publicUnits({ ...QUERY, captcha: 'K7P2', sheet: 'BER/261' });
  assert.deepEqual(http.fieldsOf(1), [
    ['tipoCatasto', 'F'], ['comuneCat', 'F205#MILANO#0'], ['sezione', ''], ['sezUrb', 'BER'], ['foglio', '261'],
    ['particella1', '92'], ['particella2', ''], ['subalterno1', ''], ['scelta', 'Ricerca'],
  ]);
  assert.equal(answer.status, 'ok');
  assert.deepEqual(answer.units.map((u) => [u.sheet, u.sub, u.partial, u.suppressed === true, u.provinceCode]), [
    ['BER/261', '7', true, false, 'MI'], ['BER/261', '8', true, true, 'MI'],
  ]);

  http = scripted([searchStep()]);
  assert.equal((await createEngine(http).publicUnits(QUERY)).units.length, 2);
});

test('publicUnits: a server error without a code asks for a code; after a code it is UNEXPECTED_PAGE', async () => {
  let http = scripted([searchStep(new EngineError('HTTP', '500')), image()]);
  assert.deepEqual(await createEngine(http).publicUnits(QUERY), { status: 'captcha', image: IMAGE, wrong: false });
  http = scripted([open(), searchStep(page('public/results-land.html'))]);
  await assert.rejects(createEngine(http).publicUnits({ ...QUERY, captcha: 'K7P2' }), { code: 'UNEXPECTED_PAGE', message: /^Consultazione/ });
  http = scripted([searchStep(new EngineError('OFFLINE', 'rete assente'))]);
  await assert.rejects(createEngine(http).publicUnits(QUERY), { code: 'OFFLINE' });
});

test('publicUnits: refused code, municipality gone, office of the wrong form', async () => {
  let http = scripted([open('<p>no</p>'), image()]);
  assert.deepEqual(await createEngine(http).publicUnits({ ...QUERY, captcha: 'x' }), { status: 'captcha', image: IMAGE, wrong: true });
  http = scripted([open()]);
  await assert.rejects(createEngine(http).publicUnits({ ...QUERY, municipality: 'Z999#SPARITO#0', captcha: 'x' }), {
    code: 'MUNICIPALITY_NOT_FOUND', message: 'Z999#SPARITO#0',
  });
  await assert.rejects(createEngine(scripted([])).publicUnits({ ...QUERY, office: 'MI' }), { code: 'OFFICE_NOT_FOUND' });
});

test('public service: a SESSION failure becomes UNAVAILABLE with the same message, others pass', async () => {
  const failing = (err) => ({ get: async () => { throw err; }, post: async () => { throw err; }, bytes: async () => { throw err; } });
  const engine = createEngine(failing(new EngineError('SESSION', 'Failed to fetch')));
  for (const [op, payload] of [['publicOffices'], ['publicCaptcha'], ['publicUnits', QUERY], ['publicMunicipalities', { office: MI, captcha: 'x' }]]) {
    await assert.rejects(engine[op](payload), { code: 'UNAVAILABLE', message: 'Failed to fetch' }, op);
  }
  await assert.rejects(createEngine(failing(new EngineError('HTTP', '503'))).publicOffices(), { code: 'HTTP', message: '503' });
  // The reserved-area operations keep SESSION.
  await assert.rejects(createEngine(failing(new EngineError('SESSION', 'x'))).sisterOffices(), { code: 'SESSION' });
});

test('publicCaptcha: a new image from the public path', async () => {
  const http = scripted([image()]);
  assert.deepEqual(await createEngine(http).publicCaptcha(), { image: IMAGE });
});

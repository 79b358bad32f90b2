'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const e = require('../../../engine/engine.js');
const { createEngine, EngineError, traced, browserHttp } = e;
const { scripted, download } = require('./fake-http.js');

const PART_EXPORTS = [
  'createEngine', 'EngineError', 'userCode', 'encodeForm', 'parseSubjects', 'parseProvinces', 'parseProperties',
  'parseRequests', 'parseUpdatedAt', 'selectOptions', 'hiddenFields', 'formOf', 'pickUnit', 'parseUnits',
  'parsePublicUnits', 'publicPage', 'portalMessage', 'requestMatches', 'textOf', 'traced',
];

test('require() gives the exports and installs nothing', () => {
  for (const name of PART_EXPORTS) assert.ok(name in e, name);
  assert.equal(typeof e.createEngine, 'function');
  assert.equal(globalThis.__zolvo, undefined);
});

test('EngineError: code and message, the code when no message is given', () => {
  const err = new EngineError('CANCELLED');
  assert.ok(err instanceof Error);
  assert.deepEqual([err.code, err.message, err.name], ['CANCELLED', 'CANCELLED', 'EngineError']);
  assert.equal(new EngineError('HTTP', 500).message, '500');
});

/** A page's window for the browser transport: answers come from `reply(path, init)`. */
function browserScope(reply, { onLine = true, host = 'sister.agenziaentrate.gov.it', worker = false } = {}) {
  const requests = [];
  return {
    requests,
    location: { host, hostname: host.split(':')[0], origin: `https://${host}` },
    navigator: { onLine, serviceWorker: { controller: worker ? {} : null } },
    TextDecoder,
    fetch: async (path, init) => {
      const url = new URL(path);
      requests.push({ path: url.pathname + url.search, address: path, ...init });
      const r = await reply(url.pathname + url.search, init);
      const body = r.body instanceof Uint8Array ? r.body : Buffer.from(r.body || '', 'latin1');
      return {
        url: r.url === undefined ? path : r.url,
        status: r.status || 200,
        headers: { get: (name) => (name === 'content-type' ? r.type ?? null : null) },
        arrayBuffer: async () => body.buffer.slice(body.byteOffset, body.byteOffset + body.byteLength),
      };
    },
  };
}

test('browserHttp: GET and POST with cookies, redirects followed, the form encoded', async () => {
  const scope = browserScope(() => ({ body: 'ok' }));
  const http = browserHttp(scope);
  await http.get('/a');
  await http.post('/b', [['x', 'è f']]);
  await http.post('/c', []);
  await http.bytes('/d');
  await http.bytes('/e', []);
  assert.deepEqual(scope.requests.map((r) => [r.path, r.method, r.credentials, r.redirect, r.body]), [
    ['/a', 'GET', 'include', 'follow', undefined],
    ['/b', 'POST', 'include', 'follow', 'x=%E8+f'],
    ['/c', 'POST', 'include', 'follow', ''],
    ['/d', 'GET', 'include', 'follow', undefined],
    ['/e', 'POST', 'include', 'follow', ''],
  ]);
  assert.deepEqual(scope.requests[1].headers, { 'Content-Type': 'application/x-www-form-urlencoded' });
  // Absolute from the page's own origin, whatever base the document names, and same-origin only.
  assert.deepEqual([...new Set(scope.requests.map((r) => `${r.mode} ${r.address.slice(0, 37)}`))],
    ['same-origin https://sister.agenziaentrate.gov.it/']);
});

test('browserHttp: a path that names another host, a page without an origin and a worker-controlled page send nothing', async () => {
  const cases = [
    [browserScope(() => ({ body: 'ok' })), '//evil.example/x', 'ENGINE'],
    [browserScope(() => ({ body: 'ok' })), 'https://evil.example/x', 'ENGINE'],
    [{ ...browserScope(() => ({ body: 'ok' })), location: { host: '', hostname: '', origin: 'null' } }, '/p', 'UNEXPECTED_PAGE'],
    [browserScope(() => ({ body: 'ok' }), { worker: true }), '/p', 'UNEXPECTED_PAGE'],
  ];
  for (const [scope, path, code] of cases) {
    await assert.rejects(browserHttp(scope).post(path, [['password', 'x']]), (err) => err instanceof EngineError && err.code === code, path);
    assert.equal(scope.requests.length, 0, path);
  }
  // An answer that ends on another origin (here the same host over http) is no page of the session.
  const other = browserScope(() => ({ url: 'http://sister.agenziaentrate.gov.it/p', body: 'ok' }));
  await assert.rejects(browserHttp(other).get('/p'), (err) => err.code === 'SESSION');
});

test('browserHttp: pages decoded as windows-1252, downloads as bytes and media type', async () => {
  const body = new Uint8Array([0x80, 0xe8, 0x93, 0x41, 0xa0]);
  const http = browserHttp(browserScope(() => ({ body, type: 'image/png ; charset=x' })));
  assert.equal(await http.get('/p'), '\u20ac\u00e8\u201cA\u00a0');
  const answer = await http.bytes('/i');
  assert.deepEqual([...answer.bytes], [...body]);
  assert.equal(answer.contentType, 'image/png ');
  const none = await browserHttp(browserScope(() => ({ body: 'x' }))).bytes('/i');
  assert.equal(none.contentType, '');
});

test('browserHttp: failures become OFFLINE, SESSION and HTTP', async () => {
  const thrown = () => { throw new TypeError('Load failed'); };
  const cases = [
    [browserScope(thrown, { onLine: false }), { code: 'OFFLINE', message: 'Load failed' }],
    [browserScope(thrown), { code: 'SESSION', message: 'Load failed' }],
    [browserScope(() => ({ url: 'https://iampe.agenziaentrate.gov.it/sam/UI/Login?realm=x' })),
      { code: 'SESSION', message: 'https://iampe.agenziaentrate.gov.it/sam/UI/Login?realm=x' }],
    [browserScope(() => ({ url: 'https://sister.agenziaentrate.gov.it/Servizi/LOGIN.do' })), { code: 'SESSION' }],
    [browserScope(() => ({ url: 'https://sister.agenziaentrate.gov.it:8443/p' })), { code: 'SESSION' }],
    [browserScope(() => ({ status: 500 })), { code: 'HTTP', message: '500' }],
    [browserScope(() => ({ status: 302 })), { code: 'HTTP', message: '302' }],
  ];
  for (const [scope, want] of cases) {
    await assert.rejects(browserHttp(scope).get('/p'), (err) => err instanceof EngineError && err.code === want.code &&
      (want.message === undefined || err.message === want.message));
  }
  // The query may say "login" without being the login page; the same host with its port is the page.
  const fine = browserScope(() => ({ url: 'https://127.0.0.1:41002/p?next=login', body: 'ok' }), { host: '127.0.0.1:41002' });
  assert.equal(await browserHttp(fine).get('/p'), 'ok');
});

test('traced: one note per request, field names only, failures noted and passed on', async () => {
  const notes = [];
  const inner = scripted([
    ['get', '/g', '<title>Pagina</title><form name="f"></form>'],
    ['post', '/p', 'abc'],
    ['bytes', '/b', download(new Uint8Array(5), 'application/pdf')],
    ['bytes', '/c', download(new Uint8Array(2), 'image/png')],
    ['post', '/x', new EngineError('HTTP', '500')],
  ]);
  const http = traced(inner, (n) => notes.push(n));
  await http.get('/g');
  await http.post('/p', [['codFisc', 'RSSMRA80A01H501U'], ['inCaptchaChars', 'SEGRETO']]);
  await http.bytes('/b', [['item_selected', '7000#A']]);
  await http.bytes('/c');
  await assert.rejects(http.post('/x', []), { code: 'HTTP' });
  for (const n of notes) {
    assert.equal(typeof n.ms, 'number');
    assert.ok(Number.isInteger(n.ms) && n.ms >= 0);
    n.ms = 0;
  }
  assert.deepEqual(notes, [
    { method: 'GET', path: '/g', ms: 0, size: 43, page: 'Pagina | f | ' },
    { method: 'POST', path: '/p', fields: ['codFisc', 'inCaptchaChars'], ms: 0, size: 3, page: ' |  | ' },
    { method: 'POST', path: '/b', fields: ['item_selected'], ms: 0, size: 5, page: 'application/pdf' },
    { method: 'GET', path: '/c', ms: 0, size: 2, page: 'image/png' },
    { method: 'POST', path: '/x', fields: [], ms: 0, error: 'HTTP 500' },
  ]);
  assert.deepEqual(Object.keys(notes[1]), ['method', 'path', 'fields', 'ms', 'size', 'page']);
  const all = JSON.stringify(notes);
  for (const secret of ['RSSMRA80A01H501U', 'SEGRETO', '7000#A']) assert.ok(!all.includes(secret), secret);
});

test('traced: a missing operation stays missing; a failing note never breaks the request', async () => {
  const http = traced({ get: async () => 'x' }, () => { throw new Error('log full'); });
  assert.equal(http.post, undefined);
  assert.equal(http.bytes, undefined);
  assert.equal(await http.get('/'), 'x');
});

test('createEngine: a job cancelled between two requests stops before the second', async () => {
  let stop = false;
  const notes = [];
  const inner = scripted([['post', '/CitizenIspezioni/Vis/SceltaUfficio.do', (fields) => { stop = true; return ''; }]]);
  const engine = createEngine(traced(inner, (n) => notes.push(n)), { cancelled: () => stop });
  await assert.rejects(engine.sisterMunicipalities({ office: 'MILANO Territorio-MI' }), { code: 'CANCELLED', message: 'CANCELLED' });
  assert.equal(inner.calls.length, 1);
  assert.deepEqual(notes.map((n) => n.path), ['/CitizenIspezioni/Vis/SceltaUfficio.do']);
  await assert.rejects(createEngine(scripted([]), { cancelled: () => true }).sisterCaptcha(), { code: 'CANCELLED' });
});

test('account: the user of the page, or null; nothing is sent', async () => {
  const http = scripted([]);
  const html = '<p id="user-info">Utente: <strong>rssmra80a01h501u</strong></p>';
  assert.deepEqual(await createEngine(http, { page: () => html }).account(), { code: 'RSSMRA80A01H501U' });
  assert.deepEqual(await createEngine(http).account(), { code: null });
  assert.deepEqual(await createEngine({ http, page: () => html }).account({}), { code: 'RSSMRA80A01H501U' });
  assert.equal(http.calls.length, 0);
});

test('createEngine: the operations of the table', () => {
  assert.deepEqual(Object.keys(createEngine(scripted([]))).sort(), [
    'account', 'publicCaptcha', 'publicMunicipalities', 'publicOffices', 'publicUnits', 'risultanzeSearch', 'sisterCaptcha',
    'sisterCollect', 'sisterMunicipalities', 'sisterOffices', 'sisterRequests', 'sisterUnits', 'sisterVisura',
  ]);
});

// A page's own encoder, as WebKit has it, played here by Buffer; and no encoder at all.
const PAGE_ENCODER = 'Uint8Array.prototype.toBase64 = function () { return encodeOutside(this); };';
for (const [what, prelude] of [['no encoder of the platform', ''], ['a page’s Uint8Array toBase64', PAGE_ENCODER]]) {
  test(`without a platform TextDecoder, with ${what}: Base64 and windows-1252 still right`, () => {
    const vm = require('node:vm');
    const fs = require('node:fs');
    let used = 0;
    const encodeOutside = (bytes) => { used += 1; return Buffer.from(bytes.buffer, bytes.byteOffset, bytes.byteLength).toString('base64'); };
    const sandbox = { module: { exports: {} }, encodeOutside };
    vm.createContext(sandbox);
    vm.runInContext(prelude, sandbox);
    vm.runInContext(fs.readFileSync(require.resolve('../../../engine/engine.js'), 'utf8'), sandbox);
    const bare = sandbox.module.exports;
    for (const n of [0, 1, 2, 3, 24575, 24576, 24577, 70000]) {
      const bytes = new Uint8Array(n);
      for (let i = 0; i < bytes.length; i += 1) bytes[i] = (i * 7) & 255;
      assert.equal(bare.toBase64(bytes), Buffer.from(bytes).toString('base64'), `length ${n}`);
    }
    assert.equal(used, prelude ? 8 : 0, 'the page’s encoder used when there is one');
    assert.equal(bare.decodeWindows1252(new Uint8Array([0x80, 0x81, 0x9f, 0xe8, 0x41])), '\u20ac\u0081\u0178\u00e8A');
  });
}

test('decodePage: the charset of the Content-Type, else of the page’s meta, else windows-1252', () => {
  const utf8 = (s) => new Uint8Array(Buffer.from(s, 'utf8'));
  const latin = (s) => new Uint8Array(Buffer.from(s, 'latin1'));
  const cases = [
    [utf8('€ 1.022,58 è'), 'text/html; charset=UTF-8', '€ 1.022,58 è'],
    [utf8('<meta charset="utf-8">€'), 'text/html', '<meta charset="utf-8">€'],
    [utf8('<META HTTP-EQUIV="Content-Type" CONTENT="text/html; charset=UTF-8">è'), '', '<META HTTP-EQUIV="Content-Type" CONTENT="text/html; charset=UTF-8">è'],
    [new Uint8Array([0x80, 0x20, 0xe8]), 'text/html; charset=ISO-8859-1', '€ è'],
    [new Uint8Array([0x80, 0x20, 0xe8]), '', '€ è'],
    // The header wins over a meta that says otherwise.
    [latin('<meta charset="utf-8">\xe8'), 'text/html; charset=iso-8859-1', '<meta charset="utf-8">è'],
    [new Uint8Array([0xe8]), 'text/html; charset=nessuno', 'è'],
  ];
  for (const [bytes, header, want] of cases) assert.equal(e.decodePage(bytes, header), want, header);
});

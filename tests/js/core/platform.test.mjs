import test from 'node:test';
import assert from 'node:assert/strict';
import {
  shell, createKv, createPdfTools, locateShell, appVersion, createDesktopCore, START_FAILED, EMPTY_READING,
  visuraBytes, base64Bytes,
} from '../../../web/frame/platform.js';
import { createWindowState, core as windowCore, state as windowState, ask, screens } from '../../../web/frame/desktop.js';
import { samplePdf, visuraFragments, SAMPLE_SUBJECTS } from '../../ui/sample/sample-data.js';
import { fakeShell, settle, inTurn } from './fakes.mjs';

const legacy = () => import('../../../node_modules/pdfjs-dist/legacy/build/pdf.mjs');

function memoryStorage(initial = {}) {
  const items = new Map(Object.entries(initial));
  return {
    items,
    getItem: (k) => (items.has(k) ? items.get(k) : null),
    setItem: (k, v) => items.set(k, String(v)),
  };
}

test('under Node the module loads without a page and finds no shell', () => {
  assert.equal(shell, null);
  assert.deepEqual(windowState.session, 'checking');
  assert.deepEqual([Object.keys(ask), Object.keys(screens)], [[], []]);
  assert.equal(typeof windowCore.start, 'function');
});

test('kv reads JSON, and any failure or stored null reads as the fallback', () => {
  const storage = memoryStorage({ good: '{"a":1}', bad: '{', nothing: 'null' });
  const kv = createKv(() => storage);
  const cases = [['good', { a: 1 }], ['bad', 'fb'], ['nothing', 'fb'], ['missing', 'fb']];
  for (const [name, value] of cases) assert.deepEqual(kv.get(name, 'fb'), value, name);
  assert.equal(kv.set('x', [1, 2]), true);
  assert.equal(storage.items.get('x'), '[1,2]');
  const broken = createKv(() => { throw new Error('SecurityError'); });
  assert.equal(broken.get('x', 7), 7);
  assert.equal(broken.set('x', 1), false);
  const full = createKv(() => ({ getItem: () => null, setItem: () => { throw new Error('QuotaExceededError'); } }));
  assert.equal(full.set('x', 1), false);
  assert.equal(createKv(() => undefined).set('x', 1), false);
});

test('readPdf reads a visura, and a file that is not a PDF gives the empty reading', async () => {
  const warned = [];
  const tools = createPdfTools({ loadPdfjs: legacy, warn: (...w) => warned.push(w) });
  const property = SAMPLE_SUBJECTS.BRNDAA80A41F205K.properties[0];
  const reading = await tools.readPdf(btoa(samplePdf(visuraFragments(property, 'current'))));
  assert.equal(reading.kind, 'current');
  assert.deepEqual(reading.owners.map((o) => o.code), ['BRNDAA80A41F205K', 'CRSPTR75C10F205C']);
  assert.equal(reading.deeds.length, 1);
  assert.equal(reading.incomplete, false);
  assert.deepEqual(warned, []);
  const bytes = Uint8Array.from(samplePdf(visuraFragments(property, 'current')), (c) => c.charCodeAt(0));
  assert.deepEqual(await tools.readPdf(bytes), reading, 'the same from its bytes');
  assert.deepEqual(await tools.readPdf(btoa('not a pdf at all')), EMPTY_READING);
  assert.deepEqual(await tools.readPdf('%%%'), EMPTY_READING, 'not even Base64');
  assert.equal(warned.length, 2, 'each failure goes to the console');
});

test('a visura’s bytes: from the shell’s scheme by its id in the shell’s page, else through visura_read', async () => {
  const pdf = new Uint8Array([37, 80, 68, 70, 0, 200, 255]);
  const PAGE = 'zolvira://app/index.html';
  const asked = [];
  const fetchWith = (status, body = pdf) => async (url) => {
    asked.push(url);
    return { status, ok: status >= 200 && status < 300, arrayBuffer: async () => body.slice().buffer };
  };
  const noBridge = { invoke: async () => assert.fail('visura_read is not asked in the shell’s page') };
  assert.deepEqual(await visuraBytes('2024000001', { page: PAGE, bridge: noBridge, fetchBytes: fetchWith(200) }), pdf);
  assert.deepEqual(asked, ['zolvira://app/visura/2024000001']);
  // The id travels as one path segment, whatever it holds; the shell refuses what is no id.
  await visuraBytes('../x?y', { page: 'zolvira://app/screens/viewer.html', bridge: noBridge, fetchBytes: fetchWith(200) });
  assert.equal(asked[1], 'zolvira://app/visura/..%2Fx%3Fy');
  for (const id of ['.', '..']) {
    await assert.rejects(visuraBytes(id, { page: PAGE, bridge: noBridge, fetchBytes: fetchWith(200) }),
      { code: 'FILE', message: 'bad visura id' }, id);
  }
  assert.equal(asked.length, 2, 'nothing asked for them');
  for (const [status, code, message] of [[404, 'FILE_MISSING', ''], [400, 'FILE', 'bad visura id'], [500, 'FILE', 'status 500']]) {
    await assert.rejects(visuraBytes('2024000001', { page: PAGE, bridge: noBridge, fetchBytes: fetchWith(status) }),
      { code, message }, `status ${status}`);
  }
  await assert.rejects(visuraBytes('2024000001', { page: PAGE, bridge: noBridge, fetchBytes: async () => { throw new TypeError('Load failed'); } }),
    { code: 'FILE', message: 'Load failed' });
  // Outside the shell's page: visura_read and its Base64, its failures as they come.
  const calls = [];
  const bridge = { invoke: async (command, args) => { calls.push([command, args]); return Buffer.from(pdf).toString('base64'); } };
  assert.deepEqual(await visuraBytes('2024000001', { page: null, bridge }), pdf);
  assert.deepEqual(calls, [['visura_read', { id: '2024000001' }]]);
  const missing = { code: 'FILE_MISSING', message: '' };
  await assert.rejects(visuraBytes('1', { page: null, bridge: { invoke: async () => { throw missing; } } }), missing);
  assert.deepEqual(base64Bytes(Buffer.from(pdf).toString('base64')), pdf);
});

test('readPdfPage draws page 1 at the width asked times the pixel ratio, and closes the document', async () => {
  const log = [];
  const page = {
    getViewport: ({ scale }) => ({ width: 600 * scale, height: 800 * scale, scale }),
    render: ({ canvasContext, viewport }) => {
      log.push(['render', canvasContext, viewport.scale]);
      return { promise: Promise.resolve() };
    },
  };
  const doc = { numPages: 3, getPage: async (n) => { log.push(['page', n]); return page; }, destroy: async () => log.push(['destroy']) };
  const pdfjs = { getDocument: ({ data }) => { log.push(['open', data.length]); return { promise: Promise.resolve(doc) }; } };
  const tools = createPdfTools({
    loadPdfjs: async () => pdfjs,
    makeCanvas: (width, height) => ({ width, height, getContext: () => 'ctx' }),
    pixelRatio: () => 2,
  });
  const { canvas, count } = await tools.readPdfPage(async () => btoa('%PDF'), 301);
  assert.deepEqual([canvas.width, canvas.height, count], [602, 803, 3]);
  assert.deepEqual(log, [['open', 4], ['page', 1], ['render', 'ctx', 301 / 600 * 2], ['destroy']]);
  page.render = () => ({ promise: Promise.reject(new Error('draw')) });
  log.length = 0;
  await assert.rejects(tools.readPdfPage(async () => btoa('%PDF'), 300), /draw/);
  assert.deepEqual(log.at(-1), ['destroy'], 'closed even when drawing fails');
});

test('locating the shell: the bridge, a sample on a development server, the start-up message elsewhere', async () => {
  const bridge = { invoke: async () => null, listen: () => () => {} };
  assert.equal(await locateShell({ __zolviraShell: bridge, location: { protocol: 'https:', port: '' } }), bridge);
  const sample = { sample: true };
  const dev = await locateShell({ location: { protocol: 'http:', port: '8000' } }, async () => ({ createSampleShell: () => sample }));
  assert.equal(dev, sample);
  for (const location of [{ protocol: 'https:', port: '8000' }, { protocol: 'file:', port: '' }, { protocol: 'http:', port: '' }]) {
    const body = { textContent: 'page' };
    await assert.rejects(locateShell({ location, document: { body } }, async () => { throw new Error('must not load'); }), { code: 'NO_SHELL' });
    assert.equal(body.textContent, START_FAILED, JSON.stringify(location));
  }
});

test('appVersion gives the shell’s version or an empty text', async () => {
  const cases = [
    [{ version: '0.3.1' }, '0.3.1'],
    [{ version: async () => '0.3.2' }, '0.3.2'],
    [{ version: () => { throw new Error('x'); } }, ''],
    [{ version: Promise.reject(new Error('x')) }, ''],
    [{}, ''],
    [null, ''],
  ];
  for (const [bridge, version] of cases) assert.equal(await appVersion(bridge), version);
});

test('the desktop core asks the dialogs registered after it was made', async () => {
  const bridge = fakeShell({
    session: 'ready',
    engine: { account: { code: null }, sisterVisura: inTurn({ status: 'captcha', image: 'data:1', wrong: false }, { status: 'ok', pdfBase64: btoa('x'), requestId: '1', requestedAt: '', reused: false }) },
  });
  const dialogs = {};
  const storage = memoryStorage();
  const core = createDesktopCore(dialogs, {
    bridge,
    storage: () => storage,
    pdf: { readPdf: async () => ({ ...EMPTY_READING }) },
    fetchJson: async (url) => (url.endsWith('/data/offices.json') ? [{ value: 'MILANO Territorio-MI', code: 'MI', name: 'MILANO' }] : null),
  });
  await core.start();
  assert.equal(core.state.offices[0].code, 'MI', 'the bundled offices come from data/offices.json');
  const asked = [];
  dialogs.terms = async (t) => { asked.push(t.service); return true; };
  dialogs.captcha = async (...args) => { asked.push(args); return 'abcd'; };
  const p = { registry: 'F', provinceCode: 'MI', municipality: 'MILANO', sheet: '1', parcel: '2', sub: '' };
  const visura = await core.requestVisura(p, 'map');
  assert.equal(visura.id, '1');
  assert.deepEqual(asked, ['sister', ['data:1', false, 'MILANO (MI) fg. 1 part. 2', 'sister']]);
  assert.ok(JSON.parse(storage.items.get('log')).length > 0, 'the log is kept in the page’s storage');
});

test('without dialogs the desktop core gives up instead of waiting', async () => {
  const bridge = fakeShell({ session: 'ready', engine: { sisterOffices: [] } });
  const core = createDesktopCore({}, { bridge, storage: () => undefined, fetchJson: async () => null });
  await core.start();
  await assert.rejects(core.invoke('engine_run', { service: 'sister', kind: 'sisterOffices', payload: {} }), { code: 'TERMS_DECLINED' });
});

test('a desktop core without a shell fails its commands with a code', async () => {
  const core = createDesktopCore({}, { bridge: null, storage: () => undefined, fetchJson: async () => null });
  await assert.rejects(core.invoke('session_state'), { code: 'NO_SHELL' });
});

test('the window’s state keeps its own fields and reads the core’s through', async () => {
  const core = { state: { session: 'ready', jobs: { a: 1 }, busy: true, results: { subject: 'S', property: 'P' } } };
  const state = createWindowState(core);
  assert.deepEqual([state.view, state.mode, state.parcel, state.map, state.built, state.parcelBusy], ['map', 'subject', null, null, null, null]);
  assert.deepEqual([state.session, state.jobs, state.busy, state.result], ['ready', { a: 1 }, true, 'S']);
  state.mode = 'property';
  assert.equal(state.result, 'P');
  core.state.jobs = { b: 2 };
  core.state.results.property = 'P2';
  assert.deepEqual([state.jobs, state.result], [{ b: 2 }, 'P2']);
  await settle();
});

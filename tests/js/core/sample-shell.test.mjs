import test from 'node:test';
import assert from 'node:assert/strict';
import { createCore } from '../../../web/core/core.js';
import { createPdfTools, createKv } from '../../../web/frame/platform.js';
import { createSampleShell } from '../../ui/sample/sample-shell.js';
import { SAMPLE_USER } from '../../ui/sample/sample-data.js';
import { settle, fakeClock } from './fakes.mjs';

const soon = () => new Promise((resolve) => setImmediate(resolve));
const legacy = () => import('../../../node_modules/pdfjs-dist/legacy/build/pdf.mjs');

function sampleCore(options = {}) {
  const shell = createSampleShell({ wait: soon, ...options });
  const clock = fakeClock();
  const items = new Map();
  const core = createCore({
    shell,
    kv: createKv(() => ({ getItem: (k) => items.get(k) ?? null, setItem: (k, v) => items.set(k, v) })),
    readPdf: createPdfTools({ loadPdfjs: legacy }).readPdf,
    askCaptcha: async () => 'abcd',
    askTerms: async () => true,
    sleep: clock.sleep,
    now: clock.now,
    warn: () => {},
  });
  return { core, shell };
}

test('the sample shell refuses what the bridge refuses', async () => {
  const shell = createSampleShell({ wait: soon });
  await assert.rejects(shell.invoke('pdf_open', {}), (e) => typeof e === 'string');
  await assert.rejects(shell.invoke('data_read', { name: 'other.json' }), { code: 'FILE', message: 'unknown data file' });
  await assert.rejects(shell.invoke('visura_store', { id: '12a', base64: '' }), { code: 'FILE', message: 'bad visura id' });
  await assert.rejects(shell.invoke('visura_store', { id: '12', base64: btoa('text') }), { code: 'FILE', message: 'not a pdf' });
  await assert.rejects(shell.invoke('visura_read', { id: '12' }), { code: 'FILE_MISSING' });
  await assert.rejects(shell.invoke('engine_run', { service: 'sister', kind: 'sisterOffices', payload: {} }), { code: 'SESSION' });
  assert.equal(await shell.invoke('data_read', { name: 'lists.json' }), null);
});

test('over the sample, a signed-in user finds the subject’s properties and reads the owners of a visura', async () => {
  const { core } = sampleCore();
  await core.start();
  await settle();
  assert.equal(core.state.session, 'login');
  await core.signIn();
  await settle();
  assert.equal(core.state.session, 'ready');
  assert.equal(core.state.account, SAMPLE_USER.code);

  const result = await core.searchSubject({ code: 'BRNDAA80A41F205K', registries: ['F', 'T'] });
  assert.deepEqual([...new Set(result.properties.map((p) => p.provinceCode))].sort(), ['MI', 'PD']);
  assert.deepEqual([...new Set(result.properties.map((p) => p.registry))].sort(), ['F', 'T']);

  const visura = await core.requestVisura(result.properties[0], 'current');
  assert.deepEqual(visura.owners.map((o) => o.name), ['BRUNELLI ADA', 'CORSO PIETRO']);
  const again = await core.requestVisura(result.properties[0], 'current');
  assert.equal(again.id, visura.id, 'the earlier request is reused');

  const units = await core.searchProperty({
    office: 'MILANO Territorio-MI', municipality: 'F205#MILANO#0', registry: 'F', section: '', sheet: '261', parcel: '92', sub: '',
  });
  assert.deepEqual([units.properties.length, units.suppressed], [6, 1]);
});

test('over the sample, a parcel of the map goes through the public service with a security code', async () => {
  const { core } = sampleCore();
  await core.start();
  await settle();
  await core.loadOffices(true);
  const { result } = await core.searchParcel({ province: 'PD', comune: 'G224', section: '', sheet: '87', parcel: '142' });
  assert.equal(result.query.registry, 'T', 'a parcel without buildings is land');
  assert.equal(result.properties[0].quality, 'SEMINATIVO');
  const built = await core.searchParcel({ province: 'MI', comune: 'F205', sheet: '261', parcel: '92' });
  assert.ok(built.result.properties.every((p) => p.partial), 'a whole parcel of buildings comes with addresses only');
  assert.equal(await core.loadDetail(built.result.properties[0]), 'ok');
  assert.equal(built.result.properties[0].category, 'C/1');
});

test('the sample serves its visura PDF from the server when there is one', async () => {
  const served = (body) => async (url) => ({
    ok: true, url, arrayBuffer: async () => new TextEncoder().encode(body).buffer,
  });
  const cases = [
    ['%PDF-1.4 served', '%PDF-1.4 served'],
    ['<!doctype html><p>page', null],
  ];
  const property = { registry: 'F', provinceCode: 'MI', municipality: 'MILANO', section: '', sheet: '261', parcel: '92', sub: '7' };
  for (const [body, expected] of cases) {
    const urls = [];
    const shell = createSampleShell({ wait: soon, session: 'ready', base: 'http://localhost:8000/web/', fetch: async (url) => { urls.push(url); return served(body)(url); } });
    await settle();
    await shell.invoke('engine_run', { service: 'sister', kind: 'sisterVisura', payload: { property, kind: 'current', captcha: 'abcd' } });
    await shell.invoke('engine_run', { service: 'sister', kind: 'sisterCollect', payload: { property, kind: 'current', before: [] } });
    const answer = await shell.invoke('engine_run', { service: 'sister', kind: 'sisterCollect', payload: { property, kind: 'current', before: [] } });
    assert.equal(answer.status, 'ok');
    const pdf = atob(answer.pdfBase64);
    if (expected) assert.equal(pdf, expected);
    else assert.ok(pdf.startsWith('%PDF-1.4\n1 0 obj'), 'a generated PDF when the server has none');
    assert.deepEqual(urls, ['http://localhost:8000/web/sample/visura-current.pdf']);
  }
});

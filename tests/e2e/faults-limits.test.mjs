// The shell's two time limits in the real binary, against an agency that answers too late: a
// window that does not reach the service's page within 40 s, and an engine that gets no answer
// within 180 s. Each ends in TIMEOUT (the interface's "Il sito dell’Agenzia non ha risposto in
// tempo…"), and the next job of the same window answers. About four minutes: the limits are real.
// Run: ZOLVIRA_BIN=/tmp/build/zolvira scripts/with-session.sh node --test tests/e2e/faults-limits.test.mjs

import { test } from 'node:test';
import assert from 'node:assert/strict';

import { startSimulator, invoke, signIn, waitForSessionState } from './helpers/portal.mjs';
import { useSimulator } from './helpers/setup.mjs';

const PUBLIC_START = '/CitizenVisure/index.do';
const VISURE_PATH = '/territorio/Visure';

let launched;
// One application signed in for the file.
const sim = useSimulator(startSimulator, {
  timeout: 90000,
  async ready() {
    launched = await sim.launch();
    await waitForSessionState(launched.page, 'login');
    await signIn(launched.page, sim.sample.credentials.find((c) => c.status === 'active'));
  },
});

const run = (service, kind, payload = {}) => invoke(launched.page, 'engine_run', { service, kind, payload });

test('a window that has not reached the public service in 40 s ends the job in TIMEOUT "navigation"; the next job answers', { timeout: 150000 }, async () => {
  // The first job of the public window loads its starting page, which the agency answers after 50 s.
  await sim.agency.control('slow', { role: 'sister', path: PUBLIC_START, count: 1, ms: 50000 });
  const started = Date.now();
  const late = await run('public', 'publicOffices');
  const waited = Date.now() - started;
  assert.deepEqual(late.rejection, { code: 'TIMEOUT', message: 'navigation' });
  assert.ok(waited >= 39000 && waited < 50000, `ended after ${waited} ms`);
  const offices = await run('public', 'publicOffices');
  assert.equal(offices.ok, true, JSON.stringify(offices.rejection));
  assert.ok(offices.value.length > 0);
});

test('an engine without an answer for 180 s ends the job in TIMEOUT with its kind; the next job answers', { timeout: 260000 }, async () => {
  const aldo = sim.sample.subjects.find((s) => s.name === 'FERRANTE ALDO');
  await sim.agency.control('slow', { role: 'telematic', path: VISURE_PATH, count: 1, ms: 200000 });
  try {
    const started = Date.now();
    const late = await run('risultanze', 'risultanzeSearch', { code: aldo.code, registries: ['F'] });
    const waited = Date.now() - started;
    assert.deepEqual(late.rejection, { code: 'TIMEOUT', message: 'risultanzeSearch' });
    assert.ok(waited >= 179000 && waited < 200000, `ended after ${waited} ms`);
  } finally {
    await sim.agency.control('slow', { off: true });
  }
  const main = sim.sample.credentials.find((c) => c.status === 'active');
  assert.deepEqual(await run('risultanze', 'account'), { ok: true, value: { code: main.username } });
  const found = await run('risultanze', 'risultanzeSearch', { code: aldo.code, registries: ['F'] });
  assert.equal(found.ok, true, JSON.stringify(found.rejection));
  assert.equal(found.value.subjects[0].name, 'FERRANTE ALDO');
});

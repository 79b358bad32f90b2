// The portal side of the real binary against the simulated agency: credentials saved through the
// main page's bridge sign in by themselves, jobs run in the hidden portal window, a refusal, an
// expired session and a sign-out end where they should.
// Run: ZOLVIRA_BIN=/tmp/build-e2e/zolvira scripts/with-session.sh node --test --test-concurrency=1 tests/e2e/portal*.test.mjs

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { setTimeout as delay } from 'node:timers/promises';

import {
  invoke, value, signIn, sessionEvents, progressEvents, clearSessionEvents, waitForSessionEvent, waitForSessionState,
} from './helpers/portal.mjs';
import { useSimulator } from './helpers/setup.mjs';

const LOGIN_REQUEST = 'POST /api/login/telematico';
// The shell signs in automatically at most once every 30 s.
const SIGN_IN_PAUSE_MS = 30000;

const sim = useSimulator();

/** The simulator's log from now on, as "METHOD path" with the status. */
async function watchLog() {
  const seq = ((await sim.agency.log()).at(-1) || { seq: 0 }).seq;
  return async () => (await sim.agency.log()).filter((e) => e.seq > seq);
}
const logins = (entries) => entries.filter((e) => `${e.method} ${e.path}` === LOGIN_REQUEST);

const main = () => sim.sample.credentials.find((c) => c.status === 'active');
const subject = (name) => sim.sample.subjects.find((s) => s.name === name);
const run = (page, service, kind, payload) => invoke(page, 'engine_run', { service, kind, payload });

test('credentials saved through the bridge sign in by themselves, and are kept for the next start', async () => {
  const first = await sim.launch();
  const { page, appId } = first;
  // Nothing kept: the telematic entry ends on the login page, left to the user.
  await waitForSessionState(page, 'login');
  assert.deepEqual(await value(page, 'credentials_status'), { username: null, rejected: false });

  const served = await watchLog();
  const events = await signIn(page, main());
  assert.equal(events[0], 'checking');
  assert.deepEqual(events.filter((e) => e !== 'checking' && e !== 'ready'), [], `events: ${events}`);
  assert.equal(await value(page, 'session_state'), 'ready');
  assert.deepEqual(await value(page, 'credentials_status'), { username: main().username, rejected: false });
  const sent = logins(await served());
  assert.equal(sent.length, 1);
  assert.deepEqual(sent[0].fields, ['username', 'password', 'pin']);
  assert.equal(sent[0].status, 200);
  await sim.close(first);

  // The same application id with fresh website data: the keyring's credentials sign in at start,
  // with no call of the page.
  const served2 = await watchLog();
  const again = await sim.launch({ settings: { appId } });
  await waitForSessionState(again.page, 'ready');
  assert.deepEqual(await value(again.page, 'credentials_status'), { username: main().username, rejected: false });
  assert.deepEqual(logins(await served2()).map((e) => e.status), [200]);
  assert.deepEqual(await run(again.page, 'risultanze', 'account', {}), { ok: true, value: { code: main().username } });
}, { timeout: 120000 });

test('jobs of the search by subject answer with the records of the sample', async () => {
  const { page } = await sim.launch();
  await waitForSessionState(page, 'login');
  await signIn(page, main());

  assert.deepEqual(await run(page, 'risultanze', 'account', {}), { ok: true, value: { code: main().username } });

  await clearSessionEvents(page);
  const aldo = subject('FERRANTE ALDO');
  const answer = await run(page, 'risultanze', 'risultanzeSearch', { code: aldo.code.toLowerCase() });
  assert.equal(answer.ok, true, JSON.stringify(answer));
  const result = answer.value;
  assert.equal(result.code, aldo.code);
  assert.deepEqual(result.subjects.map((s) => [s.id, s.kind, s.name, s.birthPlace, s.birthDate]),
    [[aldo.id, 'person', 'FERRANTE ALDO', 'MILANO', '14/03/1968']]);
  assert.deepEqual(result.properties.map((p) => `${p.registry} ${p.provinceCode} ${p.municipality} ${p.sheet}/${p.parcel}/${p.sub} ${p.ownership}`), [
    "F MI MILANO 261/92/7 Proprieta' per 1/2",
    "F MI MILANO 261/92/12 Proprieta' per 1/1",
    "F PD ABANO TERME 5/310/2 Proprieta' per 1/1",
    "T PD PADOVA 87/142/ Proprieta' per 1/1",
    "T PD ABANO TERME 5/311/ Servitu' di passaggio",
  ]);
  // Texts as the portal writes them, through windows-1252 and the bridge unchanged.
  const garage = result.properties[1];
  assert.deepEqual([garage.category, garage.size, garage.income], ['C/6', '14 m²', '104,85']);

  // Each request and each province searched reached the main page as "progress", without the job id.
  const steps = await progressEvents(page);
  const paths = steps.filter((s) => s && s.request).map((s) => s.request.path);
  assert.ok(paths.includes('/territorio/Visure/pfCodFisc.do'), paths.join(' '));
  assert.ok(steps.some((s) => s && s.registry === 'T' && s.province === 'PADOVA' && s.done === 1));
  assert.ok(steps.every((s) => s && !('jobId' in s)));

  const company = subject('IMMOBILIARE LAGUNA S.R.L.');
  const companyAnswer = await run(page, 'risultanze', 'risultanzeSearch', { code: company.code, registries: ['F'] });
  assert.deepEqual(companyAnswer.value.subjects,
    [{ id: company.id, kind: 'company', name: company.name, seat: 'VENEZIA (VE)', code: company.code }]);

  // Failures come back as the error record, with the engine's codes passed on unchanged.
  for (const [service, kind, payload, code, message] of [
    ['risultanze', 'risultanzeSearch', { code: 'RSSMRA85T10A562' }, 'INVALID_CODE', 'RSSMRA85T10A562'],
    ['risultanze', 'noSuchJob', {}, 'UNKNOWN_JOB', 'noSuchJob'],
    ['risultanze', 'constructor', {}, 'UNKNOWN_JOB', 'constructor'],
    ['catasto', 'account', {}, 'UNKNOWN_SERVICE', 'catasto'],
  ]) {
    const failed = await run(page, service, kind, payload);
    assert.equal(failed.ok, false, `${kind}: ${JSON.stringify(failed)}`);
    assert.deepEqual(failed.rejection, { code, message }, kind);
  }
}, { timeout: 120000 });

test('refused credentials end in "login" marked rejected; saving again signs in', async () => {
  const { page } = await sim.launch();
  await waitForSessionState(page, 'login');
  const expired = sim.sample.credentials.find((c) => c.status === 'expired');
  for (const [what, credentials, state, rejected, status] of [
    ['a wrong password', { ...main(), password: `${main().password}x` }, 'login', true, 401],
    ['a wrong PIN', { ...main(), pin: '0000000000' }, 'login', true, 401],
    // The agency answers without refusing: nothing is marked, the user signs in by hand.
    ['an expired password', expired, 'login', false, 200],
    ['the right ones', main(), 'ready', false, 200],
  ]) {
    const served = await watchLog();
    const events = await signIn(page, credentials, state);
    assert.equal(events[0], 'checking', what);
    assert.equal(await value(page, 'session_state'), state, what);
    assert.deepEqual(await value(page, 'credentials_status'), { username: credentials.username, rejected }, what);
    assert.deepEqual(logins(await served()).map((e) => e.status), [status], what);
  }
}, { timeout: 120000 });

test('a refused sign-in is not tried again: a job then fails with SESSION', async () => {
  const { page } = await sim.launch();
  await waitForSessionState(page, 'login');
  await signIn(page, { ...main(), password: 'sbagliata' }, 'login');
  const served = await watchLog();
  const answer = await run(page, 'risultanze', 'account', {});
  assert.deepEqual(answer.rejection, { code: 'SESSION', message: '' });
  assert.deepEqual(logins(await served()), []);
  assert.equal(await value(page, 'session_state'), 'login');
}, { timeout: 120000 });

test('an expired session is signed in again on the way and the job answers', async () => {
  const { page } = await sim.launch();
  await waitForSessionState(page, 'login');
  await signIn(page, main());
  // Past the 30 s between two automatic sign-ins, so that the shell may sign in again.
  await delay(SIGN_IN_PAUSE_MS + 1500);
  await sim.agency.control('expire');
  const served = await watchLog();
  await clearSessionEvents(page);

  const company = subject('IMMOBILIARE LAGUNA S.R.L.');
  const answer = await run(page, 'risultanze', 'risultanzeSearch', { code: company.code, registries: ['F'] });
  assert.equal(answer.ok, true, JSON.stringify(answer));
  assert.equal(answer.value.subjects[0].name, company.name);
  assert.equal(answer.value.properties.length, 5);

  const entries = await served();
  // The first try met the ended session; the second signed in once and ran the whole search.
  assert.deepEqual(logins(entries).map((e) => e.status), [200]);
  const first = entries.findIndex((e) => e.path === '/territorio/Visure/NuovaRicerca.do');
  assert.equal(entries[first].status, 302);
  const last = entries.findLastIndex((e) => e.path === '/territorio/Visure/NuovaRicerca.do');
  assert.ok(last > entries.indexOf(logins(entries)[0]));
  assert.equal(entries[last].status, 200);
  assert.equal(await value(page, 'session_state'), 'ready');
  assert.equal((await sessionEvents(page)).at(-1), 'ready');
}, { timeout: 150000 });

test('an expired session within 30 s of the last sign-in fails the job with SESSION at once', {
  timeout: 150000,
}, async () => {
  const { page } = await sim.launch();
  await waitForSessionState(page, 'login');
  await signIn(page, main());
  await sim.agency.control('expire');
  const answer = await run(page, 'risultanze', 'risultanzeSearch', { code: subject('FERRANTE ALDO').code, registries: ['F'] });
  assert.equal(await value(page, 'session_state'), 'login');
  assert.deepEqual(answer.rejection, { code: 'SESSION', message: '' });
});

test('sign_out ends the agency session in "login" and keeps the credentials', async () => {
  const { page } = await sim.launch();
  await waitForSessionState(page, 'login');
  await signIn(page, main());
  await clearSessionEvents(page);
  const served = await watchLog();

  assert.deepEqual(await invoke(page, 'sign_out', {}), { ok: true, value: null });
  const events = await waitForSessionEvent(page, 'login');
  assert.equal(events[0], 'checking');
  assert.ok(!events.includes('ready'), `events: ${events}`);
  // The login page that follows is not signed in automatically.
  assert.deepEqual(logins(await served()), []);
  assert.deepEqual(await value(page, 'credentials_status'), { username: main().username, rejected: false });

  // The website data went with the sign-out: the reserved area asks the login page again.
  const answer = await run(page, 'risultanze', 'account', {});
  assert.deepEqual(answer.rejection, { code: 'SESSION', message: '' });
  assert.deepEqual(logins(await served()), []);

  // Asking to sign in again so soon is refused, and changes nothing.
  assert.deepEqual((await invoke(page, 'credentials_sign_in', {})).rejection, { code: 'WAIT', message: 'sign-in pause' });
  assert.equal(await value(page, 'session_state'), 'login');
  assert.deepEqual(logins(await served()), []);
}, { timeout: 120000 });

test('credentials_forget leaves the open session as it is and removes the kept item', async () => {
  const first = await sim.launch();
  await waitForSessionState(first.page, 'login');
  await signIn(first.page, main());
  assert.deepEqual(await invoke(first.page, 'credentials_forget', {}), { ok: true, value: null });
  assert.deepEqual(await value(first.page, 'credentials_status'), { username: null, rejected: false });
  assert.equal(await value(first.page, 'session_state'), 'ready');
  assert.deepEqual(await run(first.page, 'risultanze', 'account', {}), { ok: true, value: { code: main().username } });
  // Forgetting twice is no failure: a missing item is already forgotten.
  assert.deepEqual(await invoke(first.page, 'credentials_forget', {}), { ok: true, value: null });
  await sim.close(first);

  const served = await watchLog();
  const again = await sim.launch({ settings: { appId: first.appId } });
  await waitForSessionState(again.page, 'login');
  assert.deepEqual(await value(again.page, 'credentials_status'), { username: null, rejected: false });
  assert.deepEqual(logins(await served()), []);
}, { timeout: 120000 });
